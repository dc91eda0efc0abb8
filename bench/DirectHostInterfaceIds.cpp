// The SDK interface ids that the direct host compares against, defined once
// for the module-reload measurement, which links none of the framework's
// hosting (that would bring its own copy of them).
#define INIT_CLASS_IID
#include "host/DirectHost.h"
#include <pluginterfaces/base/ibstream.h>
