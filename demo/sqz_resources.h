// The program's resources: menus, accelerators, strings, dialog templates,
// the icon and the welcome text.
#ifndef SQZ_RESOURCES_H
#define SQZ_RESOURCES_H

#include "qfw/resources.h"

const qfw::ResourceModule &SqzResources();

#endif
