/*
 * Turns clicks in a viewer into selection changes, drags and manipulators, according to the active
 * tool. A tool keeps a list of options with one current tag; changing the tag notifies dependents
 * and sends the view a ToolConfigure message. On a click, createManipulator finds the object under
 * the pointer, updates the viewer's selection and returns the manipulator for the gesture, or null
 * when the tool has nothing to act on. Modifier masks come from named sets in a shared pool, and
 * the free functions at the end read and write those sets.
 */
#include "framework/edit/gtool.h"

#include "framework/edit/gtoolpanel.h"

#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "framework/commands/geditmodifiers.h"
#include "framework/edit/gdragmodifiercallback.h"
#include "framework/edit/gmanipulator.h"
#include "framework/edit/gselection.h"
#include "framework/edit/gviewer.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/uwindow.h"
#include "ui/dnd/udragpack.h"
#include "ui/graphics/ubitmap.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"

#include <algorithm>

DEFINE_FCLASS (GToolOption, &CmObject::metaClass, 1);
DEFINE_FCLASS (GTool, &CmObject::metaClass, 1);
DEFINE_FCLASS (GSelectTool, &GTool::metaClass, 1);
DEFINE_FCLASS (GSizeTool, &GTool::metaClass, 1);
DEFINE_FCLASS (GDrawTool, &GTool::metaClass, 1);
DEFINE_FCLASS (GLineTool, &GTool::metaClass, 1);

namespace {

int32 toolHeldModifiers ()
{
	// Without a controller no modifier counts as held, so callers need no check of their own.
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

GEditModifiers* toolModifierSet (const char16* name)
{
	return GEditModifierPool::instance ().findModifiers (name);
}

constexpr const char16* kDragDropSet = u"Drag & Drop";
constexpr const char16* kSizeObjectsSet = u"Size Objects";
constexpr const char16* kSelectToolSet = u"Select Tool";

} // namespace

//------------------------------------------------------------------------
GToolOption::GToolOption (const char16* name, int32 tag, UBitmap* icon, UCursor* cursor)
: name (name ? name : u""), tag (tag), icon (icon), cursor (cursor)
{
	// An option holds its own reference to the icon and the cursor, balanced in the destructor.
	// The copy constructor must take them too, or two options would release the same reference.
	if (icon)
		icon->addRef ();
	if (cursor)
		cursor->addRef ();
}

GToolOption::GToolOption (const GToolOption& other)
: CmObject (other), name (other.name), tag (other.tag), icon (other.icon), cursor (other.cursor)
{
	if (icon)
		icon->addRef ();
	if (cursor)
		cursor->addRef ();
}

GToolOption::~GToolOption ()
{
	if (icon)
		icon->release ();
	if (cursor)
		cursor->release ();
}

//------------------------------------------------------------------------
GTool::GTool (UView* view) : view (view)
{
}

GTool::GTool (const char8* toolName, int32 modes) : name (toolName ? toolName : ""), name8 (toolName ? toolName : "")
{
	name.toWideString ();
	// Options are made only for two or more modes: 3 gives tags 0, 1 and 2 with 0 current, while 0
	// or 1 gives an empty list.
	for (int32 i = 0; modes > 1 && i < modes; i++)
		addOption (nullptr, i);
}

// The copy gets options of its own, since each tool releases its options when destroyed. The view
// and the open panel stay with the original tool.
GTool::GTool (const GTool& other)
: CmObject (other),
  modifiers (other.modifiers),
  toolFlags (other.toolFlags),
  crossHair (other.crossHair),
  transientCrossHair (other.transientCrossHair),
  verticalLine (other.verticalLine),
  horizontalLine (other.horizontalLine),
  optionTag (other.optionTag),
  cursorType (other.cursorType),
  selectionKinds (other.selectionKinds),
  name (other.name),
  name8 (other.name8)
{
	for (GToolOption* option : other.options)
		options.push_back (new GToolOption (*option));
}

GTool::~GTool ()
{
	// The pointer is cleared before the panel is told, so a panelClosed call made during
	// forgetTool would match nothing.
	if (GToolPanel* open = std::exchange (panel, nullptr))
		open->forgetTool ();
	for (GToolOption* option : options)
		option->release ();
}

GToolPanel* GTool::openToolPanel (CmObject* controller)
{
	if (!panel)
	{
		// Stored before open, so a panelClosed call during opening is recognised; the method would
		// then return null. While a panel is open, further calls bring it forward instead of
		// making a second one.
		panel = new GToolPanel (this, controller); // its creation reference goes with its close
		panel->open ();
	}
	else
		panel->activate ();
	return panel;
}

void GTool::showOptionInPanel (bool show)
{
	if (panel)
		panel->showCurrentOption (show);
}

void GTool::panelClosed (const GToolPanel* closed)
{
	// Comparing the pointers keeps a late call from an earlier panel from clearing a newer one.
	if (closed && closed == panel)
		panel = nullptr;
}

bool GTool::finishManipulation (GManipulator* manipulator)
{
	return manipulator && manipulator->finish ();
}

void GTool::sendConfigure ()
{
	// Runs after a change of view or option, whichever comes second: with no view or with tag -1
	// there is nothing to configure yet.
	if (!view || optionTag == -1)
		return;
	auto message = adoptPtr (new FMessage ("ToolConfigure"));
	message->setInt ("OptionTag", optionTag);
	message->setObject ("Tool", this, false);
	view->handleMessage (message.get ());
}

void GTool::setView (UView* newView)
{
	view = newView;
	sendConfigure ();
}

UCursor* GTool::getCursor (const UPoint& where)
{
	static constexpr const char* kNames[] = {"size-horizontal", "size-vertical", "size-sw-ne", "size-nw-se", "pencil"};
	// A fixed cursor type wins over the option's cursor. The table is read at cursorType - 1, so
	// type 5 gives "pencil"; the names must stay in the order of the cursor constants.
	if (cursorType >= kSizeHorizontalCursor && cursorType <= kPencilCursor)
		return UCursor::getCursor (kNames[cursorType - 1]);
	if (optionTag < 0)
		return nullptr;
	for (GToolOption* option : options)
		if (option->getTag () == optionTag)
			return option->getCursor ();
	return nullptr;
}

UBitmap* GTool::getIcon ()
{
	const int32 index = getOptionIndex ();
	return index >= 0 ? options[(size_t)index]->getIcon () : nullptr;
}

bool GTool::setSelectionKinds (int32 mask)
{
	selectionKinds = mask;
	return true;
}

void GTool::setOption (int32 tag)
{
	// The tag is stored unchecked. One that matches no option makes getOptionIndex return -1, and
	// getMode then reports 0. Dependents are notified before the view is configured.
	optionTag = tag;
	notifyChanged (1);
	sendConfigure ();
}

void GTool::addOption (const char16* optionName, int32 tag, UBitmap* icon, UCursor* cursor)
{
	// The first option becomes current silently, without a notification or a ToolConfigure
	// message. The list keeps the creation reference until the tool is destroyed.
	if (options.empty ())
		optionTag = tag;
	options.push_back (new GToolOption (optionName, tag, icon, cursor));
}

bool GTool::hasOption (const char16* optionName, int32 tag) const
{
	const ConstString wanted (optionName ? optionName : u"");
	return std::any_of (options.begin (), options.end (), [&] (const GToolOption* option) {
		// Tag and name must both match; a null name looks for an option with an empty one.
		return option->getTag () == tag && option->getName ().compare (wanted) == 0;
	});
}

GToolOption* GTool::getOption (int32 index) const
{
	return index >= 0 && index < countOptions () ? options[(size_t)index] : nullptr;
}

int32 GTool::getOptionIndex () const
{
	// If several options share a tag, the first one counts as current.
	for (size_t i = 0; i < options.size (); i++)
		if (options[i]->getTag () == optionTag)
			return (int32)i;
	return -1;
}

void GTool::setOptionIndex (int32 index)
{
	// An index out of range leaves the current option as it is.
	if (GToolOption* option = getOption (index))
		setOption (option->getTag ());
}

bool GTool::setCursorType (int32 type)
{
	// The result tells the caller whether the type really changed.
	if (type == cursorType)
		return false;
	cursorType = type;
	return true;
}

int32 GTool::getMode () const
{
	return std::max (0, getOptionIndex ());
}

void GTool::setMode (int32 value)
{
	// Unlike setOptionIndex, this pulls the value into range: -2 selects the first option. Without
	// options nothing happens.
	if (!options.empty ())
		setOptionIndex (std::clamp (value, 0, countModes () - 1));
}

UBitmap* GTool::skinIcon (const char8* bitmapName)
{
	UIDescription* description = UIWizard::current ().getDescription ();
	return description ? description->getBitmap (bitmapName) : nullptr;
}

//------------------------------------------------------------------------
GSelectTool::GSelectTool (UView* view, bool flag) : GTool (view)
{
	name.assign (u"Select Tool");
	name8 = "Select Tool";
	selectionKinds = GSelection::kObjects;
	// Adds bits to those already set: 0x1c9 alone, or 0x3c9 when flag is true.
	toolFlags |= 0x1c9 | (flag ? 0x200 : 0);
}

const char16* GSelectTool::getDefaultTitle ()
{
	return translateText16 (u"Object Selection");
}

const char16* GSelectTool::getTitle ()
{
	return title.isEmpty () ? getDefaultTitle () : title.text16 ();
}

UBitmap* GSelectTool::getIcon ()
{
	// The current option's icon comes first; the skin's arrow serves when there is no current
	// option or it has no icon.
	UBitmap* icon = GTool::getIcon ();
	return icon ? icon : skinIcon ("bmArrowIcon");
}

namespace {

// One change of a selection bracketed by the viewer's hooks, announced once.
void selectToolReplace (GViewer* viewer, GSelection* selection, CmObject* object)
{
	// While paused, removeAll and add announce nothing. Switching back on sends one immediate
	// change, so listeners never hear of the empty state in between and are told before
	// selectionDidChange runs.
	selection->setNotify (false);
	viewer->selectionWillChange (selection);
	selection->removeAll ();
	selection->add (object);
	selection->setNotify (true);
	viewer->selectionDidChange (selection);
}

} // namespace

void GSelectTool::selectObject (CmObject* object, bool exclusive)
{
	auto* viewer = FCast<GViewer> (view);
	GSelection* selection = viewer ? viewer->getSelection () : nullptr;
	if (!selection || !object)
		return;
	// An object already selected is left alone unless exclusive is set and others are selected
	// with it. With three selected, an exclusive call reduces them to this one. An object not yet
	// selected replaces the selection whatever exclusive says.
	if (selection->contains (object) && (!exclusive || selection->count () < 2))
		return;
	selectToolReplace (viewer, selection, object);
}

void GSelectTool::toggleObject (GViewer* viewer, CmObject* object)
{
	GSelection* selection = viewer->getSelection ();
	if (!selection)
		return;
	if (selection->contains (object))
	{
		// Pausing turns the removal into one change delivered when notification returns, ahead of
		// selectionDidChange.
		selection->setNotify (false);
		viewer->selectionWillChange (selection);
		selection->remove (object);
		selection->setNotify (true);
	}
	else
		selection->add (object);
	viewer->selectionDidChange (selection);
}

// Drags the whole selection, with object as the reference. The drag pack gets its options,
// modifier callback and rectangle before doDrag, which starts the drag with what was set by then.
void GSelectTool::dragSelection (GViewer* viewer, CmObject* object)
{
	GSelection* selection = viewer->getSelection ();
	if (!selection)
		return;
	GEditModifiers* set = toolModifierSet (kDragDropSet);
	int32 options = UDragPack::kOptionVertical | UDragPack::kOptionHorizontal | UDragPack::kOptionCopyByModifier;
	// A constraint key already held at the start forces the constraint from the outset; any one
	// bit of the mask is enough here.
	if (set && (toolHeldModifiers () & set->getModifier ("Constraint Direction")) != 0)
		options |= UDragPack::kOptionForceConstrain;
	auto pack = adoptPtr (new UDragPack (selection, view ? view : viewer, options));
	if (set)
		pack->setModifierCallback (new GDragModifierCallback (set->getModifier ("Copy"), set->getModifier ("Shared Copy"),
		                                                      set->getModifier ("Constraint Direction")));
	URect rect;
	// The drag rectangle is set only if the viewer can supply one for the selection.
	if (viewer->getSelectionRect (selection, rect))
		pack->setDragRect (rect);
	pack->setRefObject (object);
	pack->doDrag ();
}

GManipulator* GSelectTool::clickOrDrag (GViewer* viewer, CmObject* object, bool toggle)
{
	UController* controller = UController::instance ();
	// A drag is tested before toggle, so dragging never deselects. An unselected object is first
	// selected alone; a selected one takes the rest of the selection along.
	if (controller && controller->isDragStarted ())
	{
		GSelection* selection = viewer->getSelection ();
		if (selection && !selection->contains (object))
			selectToolReplace (viewer, selection, object);
		dragSelection (viewer, object);
	}
	else if (toggle)
		toggleObject (viewer, object);
	else if (GSelection* selection = viewer->getSelection ())
	{
		// A click on the only selected object changes nothing, which avoids a needless
		// announcement.
		if (!selection->contains (object) || selection->count () >= 2)
			selectToolReplace (viewer, selection, object);
	}
	return new GNullManipulator (true);
}

// Decides by what was hit and which modifiers are held. Empty space starts a GSelectManipulator;
// shift alone and command alone toggle the object, other combinations go to clickOrDrag without
// toggling, and a plain click selects, opens or drags.
GManipulator* GSelectTool::createManipulator (GViewer* viewer, const UPoint& where)
{
	GSelection* selection = viewer ? viewer->getSelection () : nullptr;
	if (!selection)
		return nullptr;
	UController* controller = UController::instance ();
	const int32 held = toolHeldModifiers ();
	// The modifiers are single bits, so held 5 means shift and command: it passes both
	// single-modifier branches and reaches the combined one.
	const bool shift = (held & 1) != 0;
	const bool option = (held & 2) != 0;
	const bool command = (held & 4) != 0;
	CmObject* object = viewer->findObjectAt (where);
	// Called before any branch, so the viewer is also told of a click that hit nothing, with null.
	viewer->noteClickedObject (object, true);
	if (!object)
	{
		// Shift or command keeps the present selection as the base for the new gesture; option
		// alone does not.
		if (!shift && !command)
		{
			viewer->selectionWillChange (selection);
			selection->removeAll ();
		}
		return new GSelectManipulator (viewer, where, selection);
	}
	if (shift && !option && !command)
	{
		// With shift, a drag that begins on an object starts a GSelectManipulator instead of
		// moving the object.
		if (controller && controller->isDragStarted ())
			return new GSelectManipulator (viewer, where, selection);
		toggleObject (viewer, object);
		if (controller && controller->isDoubleClick ())
		{
			// The toggle just above may have deselected the object, so it is made the sole
			// selection before the action runs.
			selectToolReplace (viewer, selection, object);
			auto action = adoptPtr (new GAction ("Edit", "Select Equal Vertical"));
			action->interpret (true);
		}
		return new GNullManipulator (true);
	}
	if (command && !shift && !option)
		return clickOrDrag (viewer, object, true);
	if (shift || option || command)
		return clickOrDrag (viewer, object, false);

	// Must be read before the replacement, after which the object is selected in any case. The
	// last branch needs the earlier state.
	const bool wasSelected = selection->contains (object);
	if (!wasSelected)
		selectToolReplace (viewer, selection, object);
	// Tested before the drag, so a double click opens the object and starts no drag.
	if (controller && controller->isDoubleClick ())
	{
		auto action = adoptPtr (new GAction ("Edit", "Open"));
		// The attribute name tells the receiver whether the object is the whole selection
		// ("Object") or one of several ("ClickedObject").
		action->setObjectAttribute (selection->count () == 1 ? "Object" : "ClickedObject", object, false);
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		// The window gets the message first; a viewer without a window handles it itself.
		UView* target = viewer->getWindow ();
		if (!target)
			target = viewer;
		return new GNullManipulator (target->handleMessage (message.get ()) > 0);
	}
	if (controller && controller->isDragStarted ())
		dragSelection (viewer, object);
	else if (wasSelected && selection->count () >= 2)
		selectToolReplace (viewer, selection, object);
	return new GNullManipulator (true);
}

//------------------------------------------------------------------------
GSizeTool::GSizeTool (UView* view, int32 sizeFlags) : GTool (view), sizeFlags (sizeFlags)
{
	name.assign (u"Size Tool");
	name8 = "Size Tool";
	toolFlags |= 0x1;
}

const char16* GSizeTool::getDefaultTitle ()
{
	return translateText16 (u"Size Objects");
}

UBitmap* GSizeTool::getIcon ()
{
	UBitmap* icon = GTool::getIcon ();
	return icon ? icon : skinIcon ("bmTrimIcon");
}

GManipulator* GSizeTool::createManipulator (GViewer* viewer, const UPoint& where)
{
	GSelection* selection = viewer ? viewer->getSelection () : nullptr;
	if (!selection)
		return nullptr;
	CmObject* object = viewer->findObjectAt (where);
	if (!object)
		return nullptr;
	// The object to be sized becomes the sole selection unless it is already selected; other
	// selected objects then stay selected.
	if (!selection->contains (object))
		selectToolReplace (viewer, selection, object);
	URect rect;
	viewer->getObjectRect (object, rect);
	const URect limit (0, 0, viewer->getWidth (), viewer->getHeight ());
	return new GSizeManipulator (viewer, where, sizeFlags, rect, limit, object);
}

// Returns the edge bits a grab at this point would move, or 0 with no object there. Bits 1 and 4
// are the low and high x edges, 2 and 8 the low and high y edges. With sizeFlags 0xF and a
// rectangle of 100 by 40 at the origin, the point (20, 30) gives 1 | 8 = 9.
int32 GSizeTool::edgeAt (const UPoint& where)
{
	auto* viewer = FCast<GViewer> (view);
	CmObject* object = viewer ? viewer->findObjectAt (where) : nullptr;
	URect rect;
	if (!object || !viewer->getObjectRect (object, rect))
		return 0;
	int32 edges = sizeFlags & 0xF;
	// A tool limited to one edge uses it wherever the object is touched.
	if (edges == 1 || edges == 2 || edges == 4 || edges == 8)
		return edges;
	auto pick = [] (int32 flags, int32 low, int32 high, bool lowHalf) {
		// Position decides only if both opposite edges are allowed; otherwise the permitted one,
		// or none, is taken.
		if ((flags & low) && (flags & high))
			return lowHalf ? low : high;
		return flags & (low | high);
	};
	const int32 horizontal = pick (edges, 1, 4, where.x < (rect.left + rect.right) / 2);
	const int32 vertical = pick (edges, 2, 8, where.y < (rect.top + rect.bottom) / 2);
	return horizontal | vertical;
}

UCursor* GSizeTool::getCursor (const UPoint& where)
{
	const int32 edge = edgeAt (where);
	return UCursor::getCursor (edge == 1 || edge == 2 || edge == 4 || edge == 8 ? "size-vertical" : "arrow");
}

//------------------------------------------------------------------------
GDrawTool::GDrawTool (UView* view) : GTool (view)
{
	name.assign (u"Draw Tool");
	name8 = "Draw Tool";
	selectionKinds = GSelection::kObjects;
	crossHair = true;
}

const char16* GDrawTool::getDefaultTitle ()
{
	return translateText16 (u"Draw");
}

const char16* GDrawTool::getTitle ()
{
	return title.isEmpty () ? getDefaultTitle () : title.text16 ();
}

UBitmap* GDrawTool::getIcon ()
{
	UBitmap* icon = GTool::getIcon ();
	return icon ? icon : skinIcon ("bmDrawIcon");
}

UCursor* GDrawTool::getCursor (const UPoint& where)
{
	return UCursor::getCursor ("pencil");
}

GManipulator* GDrawTool::createManipulator (GViewer* viewer, const UPoint& where)
{
	if (!viewer)
		return nullptr;
	auto* manipulator = new GDirectManipulator (viewer, where, 0, nullptr);
	// The cross hair hook needs the consent of both the viewer and the tool.
	if (viewer->isCrossHairEnabled () && wantsCrossHair ())
		manipulator->addHook (new GCrossHairCursorManipHook (true, true));
	return manipulator;
}

//------------------------------------------------------------------------
const char16* GLineTool::getDefaultTitle ()
{
	return translateText16 (u"Line");
}

UBitmap* GLineTool::getIcon ()
{
	UBitmap* icon = GTool::getIcon ();
	return icon ? icon : skinIcon ("bmLineIcon");
}

UCursor* GLineTool::getCursor (const UPoint& where)
{
	return UCursor::getCursor ("cross");
}

GManipulator* GLineTool::createManipulator (GViewer* viewer, const UPoint& where)
{
	return viewer ? new GLineManipulator (viewer, where) : nullptr;
}

//------------------------------------------------------------------------
bool GDragModifierCallback::isCopy (int32 modifiers) const
{
	// Any one bit of either mask is enough: with a shared copy mask of 3, holding 1 already means
	// copy. A mask of 0 never matches.
	return (copyModifier != 0 && (copyModifier & modifiers) != 0) ||
	       (sharedCopyModifier != 0 && (sharedCopyModifier & modifiers) != 0);
}

bool GDragModifierCallback::isConstrained (int32 modifiers) const
{
	// Here every bit of the mask must be held: mask 6 with only 2 held is false. The test for 0 is
	// needed, since an empty mask would otherwise match any modifiers.
	return constraintModifier != 0 && (modifiers & constraintModifier) == constraintModifier;
}

//------------------------------------------------------------------------
int32 getDragConstraintModifier ()
{
	GEditModifiers* set = toolModifierSet (kDragDropSet);
	// The fallbacks in this function and the next two (4, 2 and 3) apply only when the whole set
	// is absent from the pool. A registered set always decides by its own values.
	return set ? set->getModifier ("Constraint Direction") : 4;
}

int32 getDragCopyModifier ()
{
	GEditModifiers* set = toolModifierSet (kDragDropSet);
	return set ? set->getModifier ("Copy") : 2;
}

int32 getDragSharedCopyModifier ()
{
	GEditModifiers* set = toolModifierSet (kDragDropSet);
	return set ? set->getModifier ("Shared Copy") : 3;
}

void registerDragModifiers (int32 copy, int32 sharedCopy, int32 constraint)
{
	// The set is filled before it goes into the pool, so a lookup there finds it with all three
	// masks.
	auto* set = new GEditModifiers (kDragDropSet);
	set->setModifier ("Copy", copy);
	set->setModifier ("Shared Copy", sharedCopy);
	set->setModifier ("Constraint Direction", constraint);
	GEditModifierPool::instance ().addModifiers (set);
}

bool isSelectToolModifier (const char8* modifierName)
{
	GEditModifiers* set = toolModifierSet (kSelectToolSet);
	if (!set)
		return false;
	const int32 mask = set->getModifier (modifierName);
	// The held modifiers must equal the mask exactly: mask 1 matches held 1 but not held 3. A mask
	// of 0 is refused, or it would match whenever no key is held.
	return mask != 0 && mask == toolHeldModifiers ();
}

void setSelectToolModifier (const char8* modifierName, int32 mask)
{
	GEditModifiers* set = toolModifierSet (kSelectToolSet);
	// The set is created on first use. Later calls change one mask in the pooled set and leave the
	// others alone.
	if (!set)
	{
		set = new GEditModifiers (kSelectToolSet);
		GEditModifierPool::instance ().addModifiers (set);
	}
	set->setModifier (modifierName, mask);
}

int32 getSizeObjectsModifier (const char8* modifierName)
{
	GEditModifiers* set = toolModifierSet (kSizeObjectsSet);
	// A missing set yields 0; hasSizeObjectsModifiers tells that case from a set whose mask is 0.
	return set ? set->getModifier (modifierName) : 0;
}

bool hasSizeObjectsModifiers ()
{
	return toolModifierSet (kSizeObjectsSet) != nullptr;
}

void toolButtonRect (UBitmap* bitmap, URect& out)
{
	if (!bitmap)
		out = URect (0, 0, 30, 30);
	else
		out = URect (0, 0, bitmap->getWidth (), bitmap->getHeight () / 4);
}
