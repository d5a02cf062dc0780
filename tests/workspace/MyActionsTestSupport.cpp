// The My Actions test world's root stand-in lives in its header; this file gives it its
// meta-object.
#include "MyActionsTestSupport.h"
