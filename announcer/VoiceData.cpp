// SPDX-License-Identifier: GPL-2.0-or-later
#include "announcer/VoiceData.h"

#include "dstar/DStarDefines.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/mman.h>

namespace {
const uint64_t DATA_HEADER_LENGTH = 4U;

// The copy in progress on this thread: the mapped range it reads and where to go back to
// when a page of it has gone.
struct CopyGuard {
    const unsigned char* begin;
    const unsigned char* end;
    sigjmp_buf resume;
};

thread_local CopyGuard* t_guard = nullptr;
struct sigaction g_previousBusAction;
std::once_flag g_busHandlerInstalled;

void onBusError(int signal, siginfo_t* info, void* context) {
    CopyGuard* guard = t_guard;
    const unsigned char* address = static_cast<const unsigned char*>(info->si_addr);
    if (guard != nullptr && address >= guard->begin && address < guard->end)
        ::siglongjmp(guard->resume, 1);

    // Not a read of ours: handled as it would have been without us.
    if ((g_previousBusAction.sa_flags & SA_SIGINFO) != 0 && g_previousBusAction.sa_sigaction != nullptr) {
        g_previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previousBusAction.sa_handler != SIG_DFL && g_previousBusAction.sa_handler != SIG_IGN) {
        g_previousBusAction.sa_handler(signal);
        return;
    }
    // The faulting instruction runs again and the default action ends the process.
    ::signal(SIGBUS, SIG_DFL);
}

void installBusHandler() {
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    // SA_NODEFER leaves SIGBUS unblocked after the jump back, so the guard needs no system
    // call to save and restore the signal mask around every copy.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previousBusAction);
}

// The guarded copy itself, kept apart so that nothing of the caller lives across the jump.
bool guardedCopy(const unsigned char* base, size_t length, const unsigned char* from, uint64_t count,
                 unsigned char* out, size_t stride) {
    CopyGuard guard;
    guard.begin = base;
    guard.end = base + length;
    if (sigsetjmp(guard.resume, 0) != 0) {
        t_guard = nullptr;
        return false;
    }
    t_guard = &guard;
    // Keeps the compiler from moving the reads of the mapping out from under the guard.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    for (uint64_t i = 0U; i < count; i++)
        std::memcpy(out + i * stride, from + i * VOICE_FRAME_LENGTH_BYTES, VOICE_FRAME_LENGTH_BYTES);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = nullptr;
    return true;
}
} // namespace

CVoiceData::CVoiceData() : m_base(nullptr), m_length(0U) {}

CVoiceData::~CVoiceData() {
    reset();
}

bool CVoiceData::map(int fd, uint64_t fileLength) {
    reset();
    std::call_once(g_busHandlerInstalled, installBusHandler);

    void* base = ::mmap(nullptr, static_cast<size_t>(fileLength), PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED)
        return false;
    m_base = static_cast<unsigned char*>(base);
    m_length = static_cast<size_t>(fileLength);
    return true;
}

void CVoiceData::reset() {
    if (m_base != nullptr)
        ::munmap(m_base, m_length);
    m_base = nullptr;
    m_length = 0U;
}

bool CVoiceData::copyFrames(uint64_t first, uint64_t count, unsigned char* out, size_t stride) const {
    if (m_base == nullptr)
        return false;

    for (; count > 0U && first < SILENCE_FRAME_COUNT; first++, count--, out += stride)
        std::memcpy(out, NULL_AMBE_DATA_BYTES, VOICE_FRAME_LENGTH_BYTES);
    if (count == 0U)
        return true;

    const unsigned char* from =
        m_base + DATA_HEADER_LENGTH + (first - SILENCE_FRAME_COUNT) * VOICE_FRAME_LENGTH_BYTES;
    return guardedCopy(m_base, m_length, from, count, out, stride);
}
