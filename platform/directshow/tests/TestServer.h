#pragma once
// The classes of the test filter server (TestServer.cpp).

#include "platform/com/Guid.h"

// A renderer of any type that registers itself with the mapper.
DEFINE_GUID(CLSID_TestServerSink, 0x7E1C0D50, 0x2B8A, 0x4F6E, 0x9C, 0x31, 0x5A, 0x0B, 0x2C, 0x4D, 0x6E, 0x00);
// A second class, listed in the build's com-classes.txt.
DEFINE_GUID(CLSID_TestServerListed, 0x7E1C0D50, 0x2B8A, 0x4F6E, 0x9C, 0x31, 0x5A, 0x0B, 0x2C, 0x4D, 0x6E, 0x01);
