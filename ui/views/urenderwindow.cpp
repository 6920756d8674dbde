#include "ui/views/urenderwindow.h"

DEFINE_FCLASS (URenderWindow, &UView::metaClass, 1);
