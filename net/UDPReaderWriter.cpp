// PLACEHOLDER: replaced by the UDP socket.
#include "net/UDPReaderWriter.h"

#include <arpa/inet.h>

CUDPReaderWriter::CUDPReaderWriter(const wxString& address, unsigned int port)
    : m_address(address), m_port(static_cast<uint16_t>(port)), m_fd(-1) {}
CUDPReaderWriter::~CUDPReaderWriter() {}
in_addr CUDPReaderWriter::lookup(const wxString& hostname) {
    in_addr a;
    a.s_addr = ::inet_addr(hostname.mb_str());
    return a;
}
bool CUDPReaderWriter::open() { return true; }
void CUDPReaderWriter::close() {}
