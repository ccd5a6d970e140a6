// The per-connection objects of the models with links of their own: the
// PX device (6001, family/px_device.h) and the two sibling-application
// database sources (9000 Beatlog, 9001 Beatdesk). Until the databases are
// built, their sources cannot be created, and OpenUsb answers as it does for
// a missing object.
#pragma once

#include <memory>

#include "bridge/family/px_device.h"

namespace bridge {

class BeatlogSource {
public:
    virtual ~BeatlogSource() = default;
};

class BeatdeskSource {
public:
    virtual ~BeatdeskSource() = default;
};

}  // namespace bridge
