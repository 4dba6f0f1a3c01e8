#include "tablecursor.h"
