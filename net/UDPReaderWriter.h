// One IPv4 UDP socket: resolves addresses, sends datagrams and polls for received ones
// without ever blocking.
#ifndef VESPERON_NET_UDPREADERWRITER_H
#define VESPERON_NET_UDPREADERWRITER_H

#include <cstdint>
#include <netinet/in.h>
#include <wx/string.h>

class CUDPReaderWriter {
public:
    CUDPReaderWriter(const wxString& address, unsigned int port);
    explicit CUDPReaderWriter(unsigned int port);
    CUDPReaderWriter();
    ~CUDPReaderWriter();

    static in_addr lookup(const wxString& hostname);

    bool open();

    bool write(const unsigned char* buffer, unsigned int length, const in_addr& address, unsigned int port);
    int read(unsigned char* buffer, unsigned int length, in_addr& address, unsigned int& port);

    void close();

    unsigned int getPort() const;

private:
    wxString m_address;
    uint16_t m_port;
    int m_fd;
};

#endif
