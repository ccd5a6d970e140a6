// The per-connection objects of the models with links of their own:
// the PX device (6001) and the two sibling-application database sources
// (9000 Beatlog, 9001 Beatdesk). Until those links are built, none of them
// can be created, and OpenUsb answers as it does for a missing object.
#pragma once

#include <memory>

namespace bridge {

class PxDevice {
public:
    virtual ~PxDevice() = default;
};

class BeatlogSource {
public:
    virtual ~BeatlogSource() = default;
};

class BeatdeskSource {
public:
    virtual ~BeatdeskSource() = default;
};

}  // namespace bridge
