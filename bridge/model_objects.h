// The per-connection objects of the models with links of their own: the
// PX device (6001, family/px_device.h) and the two sibling-application
// database sources (9000 Beatlog, 9001 Beatdesk, family/app_sources.h).
#pragma once

#include "bridge/family/app_sources.h"
#include "bridge/family/px_device.h"
