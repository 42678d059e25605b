// The HTTP proxy settings record and the texts of the CONNECT tunnel.
#pragma once
#include <cstdint>

#include "toolkit/qstring.h"

// Copied by value; every socket connect works on its own copy.
class QProxy {
  public:
    uint32_t address = 0;  // IPv4, network byte order; 0 = none
    uint16_t port = 0;     // 0 = none
    bool enabled = false;
    int32_t timeout = -1;  // seconds until the proxy connection takes the request; < 0 means 10
    QString user;          // empty: no authorisation line
    QString password;
    QString method;  // request word; empty means "CONNECT"
    QString target;  // the tunnel target line, only while a connect runs

    // enabled, with an address that is neither 0 nor 0xFFFFFFFF, and a port.
    bool InUse() const { return enabled && address != 0 && address != 0xFFFFFFFFu && port != 0; }
};

// RFC 4648 base64 (standard alphabet, "=" padding, no line breaks) of a zero-terminated text.
QString Base64Encode(const char* text);
QString Base64Encode(const uint8_t* bytes, int32_t length);
