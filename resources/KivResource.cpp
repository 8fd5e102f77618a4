#include "resources/KivResource.h"
