/*
 * Picks the name a device manager would show for a device, falling back through its name fields in
 * a fixed order.
 */
#include "platform/device_list.h"

namespace platform {

std::string DisplayName(const PresentDevice& device) {
    for (const std::string* name : {&device.friendlyName, &device.description, &device.className,
                                    &device.classId}) {
        if (!name->empty()) return *name;
    }
    return "<Unknown Device>";
}

}  // namespace platform
