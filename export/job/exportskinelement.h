// The name and rectangle of a skin element the export controllers and the
// import and export options controllers make a view for (the element a
// controller's createView is handed). Main thread.
#pragma once

#include <string>

class CmObject;
class URect;

/** The element's name and its view rectangle (coordinates kept within a
 * million pixels); false when the element is no named view element. */
bool exportSkinElement (CmObject* element, std::string& name, URect& rect);
