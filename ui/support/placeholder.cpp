#include "ui/support/widget_lookup.h"
