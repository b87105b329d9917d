// A module whose only content is its resources.
#include "platform/base/Export.h"

KN_EXTERN_C int PluginMarker() {
    return 7;
}
