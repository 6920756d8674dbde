// The per-type constructors of the view builder. The builder makes "view"
// and "control" elements itself; every other view element is made by the
// constructor registered for its type (the modules of the controls register
// theirs at start-up). A type without a constructor makes no view, and the
// element is dropped with its children. Main thread.
#pragma once

#include "core/ftypes.h"

class FViewNode;
class IController;
class UIWizard;
class URect;
class UValue;
class UView;

/** Makes the view of a node: the rectangle is the node's, the value the
 * one bound by the node's name (borrowed; null when none). A new view with
 * the caller's reference, or null. */
using USkinViewConstructor = UView* (*) (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value,
                                         const URect& rect);

/** Registers the constructor of a view type (replacing an earlier one);
 * false for a type that is no view element or is built by the builder
 * itself ("view", "control", "template", "scrollview", "separated"). */
bool registerSkinViewConstructor (int32 type, USkinViewConstructor constructor);
USkinViewConstructor findSkinViewConstructor (int32 type);
