// SPDX-License-Identifier: GPL-2.0-or-later
// CRC-16/X-25 over a D-STAR radio header: accumulates bytes and delivers the two check
// bytes in transmission order (low byte first).
#ifndef VESPERON_DSTAR_CCITTCHECKSUM_H
#define VESPERON_DSTAR_CCITTCHECKSUM_H

#include <cstdint>

class CCCITTChecksum {
public:
    CCCITTChecksum();

    void update(const unsigned char* data, unsigned int length);
    // Packs eight truth values (first one most significant) into a byte and feeds it.
    void update(const bool* bits);

    void result(unsigned char* data);
    void result(bool* bits);

    bool check(const unsigned char* data);
    bool check(const bool* bits);

    void reset();

private:
    uint16_t m_crc;
};

#endif
