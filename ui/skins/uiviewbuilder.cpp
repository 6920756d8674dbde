// The view builder: templates into view trees, and the view factory that
// makes one view for one view element.
#include "ui/skins/uiviewbuilder.h"

#include "objects/cmstring.h"
#include "ui/app/uapplication.h"
#include "ui/app/uiservices.h"
#include "ui/controllers/icontroller.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/uimage.h"
#include "ui/desktop/ucursor.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinresources.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uguivalues.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/skins/viewnodes.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/useparatorview.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

// Spelled out: the text object has several FUnknown faces.
MetaClass USkinElement::metaClass (
    "USkinElement", [] () -> FUnknown* { return static_cast<FObject*> (new USkinElement); }, nullptr,
    &CmString::metaClass, 1);
DEFINE_FCLASS (USkinPropertyList, &CmObject::metaClass, 1);

//------------------------------------------------------------------------
// Elements handed to controllers
//------------------------------------------------------------------------

USkinElement::USkinElement (FTagNode* node, UIDescription* description)
: CmString (node ? node->name.c_str () : ""), node (node), description (description)
{
}

// Null for a null element or an object of another class. The node is borrowed from the skin's
// tree, so it must not be kept beyond the description.
FTagNode* USkinElement::nodeOf (CmObject* element)
{
	auto* skinElement = FCast<USkinElement> (static_cast<FObject*> (element));
	return skinElement ? skinElement->getNode () : nullptr;
}

// Gives (0, 0, 0, 0) for an element without a view node. The array is set before the cast is
// tried, so callers get defined values either way.
void USkinElement::rectOf (CmObject* element, int32 rect[4])
{
	rect[0] = rect[1] = rect[2] = rect[3] = 0;
	if (auto* viewNode = dynamic_cast<FViewNode*> (nodeOf (element)))
		viewNode->getRect (rect);
	for (int32 i = 0; i < 4; ++i)
		rect[i] = std::clamp (rect[i], -(1 << 20), 1 << 20); // a skin's coordinates stay within a million pixels
}

USkinPropertyList::USkinPropertyList () : collection (new UPropertyCollection) {}

// Copies the entries in order into a collection of its own. Sharing the pointer would have both
// destructors delete it.
USkinPropertyList::USkinPropertyList (const USkinPropertyList& other)
: CmObject (other), collection (new UPropertyCollection)
{
	for (int32 i = 0; i < other.collection->count (); i++)
		collection->addProperty (other.collection->getNameAt (i), other.collection->getValueAt (i));
}

USkinPropertyList::~USkinPropertyList ()
{
	delete collection;
}

const char8* USkinPropertyList::getValue (const char8* name) const
{
	return collection->getPropertyValue (name);
}

//------------------------------------------------------------------------
// Constructors of the view types
//------------------------------------------------------------------------

namespace {

// One slot per tag type, null until registered. The index is not checked here; both callers test
// the range first.
USkinViewConstructor& constructorSlot (int32 type)
{
	static USkinViewConstructor constructors[kTagTypeCount] = {};
	return constructors[type];
}

// These types are refused for registration because the builder has its own code for them:
// createView handles views and controls, and buildChildren handles scroll views and separated
// groups before it gets to createView.
bool builtByBuilder (int32 type)
{
	return type == kTagView || type == kTagControl || type == kTagTemplate || type == kTagScrollview ||
	       type == kTagSeparated;
}

} // namespace

// Accepts view types the builder does not make itself. A later registration for a type replaces
// the earlier one, and a null constructor empties the slot.
bool registerSkinViewConstructor (int32 type, USkinViewConstructor constructor)
{
	if (type <= 0 || type >= kTagTypeCount || !isSkinTypeOf (type, kTagView) || builtByBuilder (type))
		return false;
	constructorSlot (type) = constructor;
	return true;
}

USkinViewConstructor findSkinViewConstructor (int32 type)
{
	return type > 0 && type < kTagTypeCount ? constructorSlot (type) : nullptr;
}

//------------------------------------------------------------------------
// Helpers
//------------------------------------------------------------------------

namespace {

// Moves both edges of each axis by the same amount, so the size stays as it was.
void shiftRect (URect& rect, int32 dx, int32 dy)
{
	rect.left += dx, rect.right += dx;
	rect.top += dy, rect.bottom += dy;
}

// The largest coordinate a skin gives a view (FViewNode::getRect keeps its
// edges within it).
constexpr int32 kMaxSkinCoordinate = FViewNode::kMaxCoordinate;

URect nodeRect (const FViewNode& node)
{
	int32 r[4] = {};
	node.getRect (r);
	return URect (r[0], r[1], r[2], r[3]);
}

// "A|B | C" into its trimmed, non-empty parts.
std::vector<std::string> splitBars (const std::string& text)
{
	std::vector<std::string> parts;
	size_t start = 0;
	// The comparison includes the end so that the part after a final bar is looked at as well. For
	// "A|" the passes start at 0 and 2, then start becomes 3 and the loop ends with the single
	// part "A".
	while (start <= text.size ())
	{
		size_t end = text.find ('|', start);
		if (end == std::string::npos)
			end = text.size ();
		size_t first = start, last = end;
		// The cast matters: isspace is undefined for negative values, which bytes above 127 would
		// be where char is signed.
		while (first < last && std::isspace ((unsigned char)text[first]))
			first++;
		while (last > first && std::isspace ((unsigned char)text[last - 1]))
			last--;
		if (last > first)
			parts.emplace_back (text, first, last - first);
		start = end + 1;
	}
	return parts;
}

String utf16Of (const char8* text)
{
	String out;
	out.assignUtf8 (text ? text : "");
	return out;
}

// The title of a node as the view shows it: translated unless the skin
// wrote it as "titleNT".
String titleOf (const std::string& title, bool translate)
{
	return UIWizard::shownTitle (title, translate);
}

// The object a controller keeps under a name, as a controller (borrowed:
// its owner keeps it); null when it is none.
IController* subController (IController* controller, const char8* name)
{
	// A null controller is allowed and gives null, which callers use to keep or skip the
	// controller they have.
	FUnknown* object = controller ? controller->getObject (name) : nullptr;
	IController* sub = nullptr;
	if (!object || object->queryInterface (IController::iid.toTUID (), reinterpret_cast<void**> (&sub)) != kResultOk)
		return nullptr;
	// queryInterface added a reference. It is given back at once, so the result is valid just as
	// long as the controller keeps the object.
	if (sub)
		sub->release ();
	return sub;
}

// A controller's answer as a view: null for no answer or another object.
UView* asView (CmObject* object)
{
	return FCast<UView> (static_cast<FObject*> (object));
}

// The node's name holds its substituted text while a step runs and gets the
// written one back afterwards.
struct SubstitutedName
{
	FTagNode& node;
	std::string written;
	// The node belongs to the skin and is read again on each build. If the substituted text
	// stayed, the second pass of a loop would find the first pass's value in place of the
	// variable. The destructor puts the text back on early returns too.
	SubstitutedName (UIWizard& wizard, FTagNode& node) : node (node), written (node.name)
	{
		node.name = wizard.substituteVariables (written.c_str ());
	}
	~SubstitutedName () { node.name.swap (written); }
};

} // namespace

// One switch for the whole process, returned by reference so that the same function reads and sets
// it. createView looks at it for each view.
bool& UIWizard::extendedTooltips ()
{
	static bool on = false;
	return on;
}

// Makes an empty description on first need, so lookups during a build find nothing instead of
// meeting a null pointer.
UIDescription& UIWizard::ensureDescription ()
{
	if (!description)
		description = std::make_unique<UIDescription> ();
	return *description;
}

//------------------------------------------------------------------------
// Templates
//------------------------------------------------------------------------

UBaseView* UIWizard::createTemplateView (const char8* name, IController* controller)
{
	FTemplateNode* node = description ? description->findTemplate (name) : nullptr;
	if (!node)
		return nullptr;
	// The cast holds because, without a target, instantiateTemplate makes a UBaseView. The caller
	// receives its reference.
	return static_cast<UBaseView*> (instantiateTemplate (node, controller, nullptr));
}

namespace {

/** Makes a wizard the current one for a scope and puts the previous setting
 * back at its end. */
struct ViewBuilderCurrentWizardScope
{
	explicit ViewBuilderCurrentWizardScope (UIWizard* wizard) : previous (UIWizard::setCurrent (wizard)) {}
	~ViewBuilderCurrentWizardScope () { UIWizard::setCurrent (previous); }
	// A copy would put the previous wizard back a second time, at the wrong moment.
	ViewBuilderCurrentWizardScope (const ViewBuilderCurrentWizardScope&) = delete;
	ViewBuilderCurrentWizardScope& operator= (const ViewBuilderCurrentWizardScope&) = delete;
	UIWizard* previous;
};

} // namespace

// Builds a template either into a new UBaseView or, when a target is given, into that view after
// emptying it. The order is: frame and flags, controller, scheme, background, children, size,
// wallpaper, and at the end the controller's notification. A new view belongs to the caller.
UView* UIWizard::instantiateTemplate (FTemplateNode* node, IController* controller, UView* target)
{
	if (!node)
		return nullptr;
	// Control creators and skin scripts reach the skin through current ():
	// while this wizard builds they must find its bitmaps and values, not
	// those of whichever wizard was made first or set before.
	ViewBuilderCurrentWizardScope currentWizardScope (this);
	// Kept apart from rect, which a background bitmap overwrites; the position is needed again
	// after the content was sized.
	const URect templateRect = nodeRect (*node);
	URect rect = templateRect;
	// One missing side is enough: a template 0 wide and 40 high takes its whole size from its
	// content.
	bool sizeFromContent = rect.getWidth () == 0 || rect.getHeight () == 0;
	const String title = titleOf (node->title, node->translateTitle);

	UView* result = target;
	UBaseView* made = nullptr;
	if (target)
	{
		target->removeAllViews ();
		if (!title.isEmpty ())
			target->setName (title.text16 ());
		target->setFrame (rect, false);
	}
	else
	{
		made = new UBaseView (rect, node->windowStyle, title.text16 ());
		made->setTemplateName (node->name.c_str ());
		// viewStyle is a set of bits: a value of 5 (0x1 and 0x4) sets the first and the third flag
		// and clears the second.
		made->setBaseFlag (UBaseView::kTakesControllerFocus, (node->viewStyle & 0x1) != 0);
		made->setBaseFlag (UBaseView::kStrippable, (node->viewStyle & 0x2) != 0);
		made->setBaseFlag (UBaseView::kAlwaysResizeToContent, (node->viewStyle & 0x4) != 0);
		result = made;
	}
	// A template that (through its views) names itself, or one nested too
	// deep, ends here, empty.
	if ((int32)buildingTemplates.size () >= kMaxTemplateDepth ||
	    std::find (buildingTemplates.begin (), buildingTemplates.end (), node) != buildingTemplates.end ())
		return result;
	// Must be matched by the pop at the end. There is no return in between; a new one would leave
	// the node listed and make later builds of this template come out empty.
	buildingTemplates.push_back (node);

	// The template's data may name a sub-controller, which then serves the children, the wallpaper
	// and the final notification. When it is not found, the controller passed in stays.
	if (!node->data.empty () && controller)
		if (IController* sub = subController (controller, node->data.c_str ()))
			controller = sub;

	// Null when the target is a plain UView, as the holder made by buildMutable is. Window style,
	// limits, scheme and background colour are then left out.
	auto* base = FCast<UBaseView> (static_cast<FObject*> (result));
	if (base)
	{
		base->setWindowStyle (node->windowStyle);
		const int32* limits = node->sizeLimits;
		// Four zeros stand for no limits; a single non-zero number applies all four.
		if (limits[0] || limits[1] || limits[2] || limits[3])
			base->setSizeLimits (URect (limits[0], limits[1], limits[2], limits[3]));
	}

	// The scheme a template names is the current one while it is built.
	USchemeOverrideScope schemeOverride;
	UScheme* scheme = node->schemeName.empty () ? nullptr : findScheme (node->schemeName.c_str ());
	if (scheme)
	{
		// Holds until the function returns, so nested templates and the wallpaper are built under
		// it too, unless they name a scheme of their own.
		schemeOverride.set (scheme);
		if (base)
			base->setScheme (scheme);
	}

	// Children go into the background image when there is one, otherwise straight into the
	// template's view.
	UView* content = result;
	UImage* backgroundView = nullptr;
	if (!node->background.empty ())
	{
		UIDescription& skin = ensureDescription ();
		// The background text is tried as a bitmap name first and read as a colour only when the
		// skin has no such bitmap.
		FTagNode* bitmapNode = skin.findBitmapNode (node->background.c_str ());
		if (bitmapNode)
		{
			UBitmap* bitmap = skin.getBitmapOfNode (static_cast<FBitmapNode*> (bitmapNode));
			rect = URect (0, 0, bitmap ? bitmap->getWidth () : 0, bitmap ? bitmap->getHeight () : 0);
			backgroundView = createImage (rect, bitmap, (int32)node->backgroundStyle, URect ());
			if (backgroundView)
			{
				// With style 0 the bitmap decides the template's size, so sizing from content is
				// switched off. With other styles the image is given a size mode and the content
				// may still decide.
				if (node->backgroundStyle != 0)
					backgroundView->setSizeMode (0xF00);
				else
					sizeFromContent = false;
				result->addView (backgroundView);
				content = backgroundView;
			}
			// The view takes the bitmap's size but keeps its position: a 100 by 50 bitmap in a
			// view at (10, 20) gives (10, 20, 110, 70).
			URect frame = rect;
			shiftRect (frame, result->getFrame ().left, result->getFrame ().top);
			// Layout is held back so that this resize does not reach the image just added, which
			// has the right size already. The earlier state is put back, since a target may have
			// come in suspended.
			const bool suspended = result->hasFlag (UView::kLayoutSuspended);
			result->setFlag (UView::kLayoutSuspended, true);
			result->setFrame (frame, false);
			result->setFlag (UView::kLayoutSuspended, suspended);
		}
		else
		{
			UColor color;
			if (resolveColor (node->background.c_str (), color) && base)
				base->setBackground (UBrush (color));
		}
	}

	buildChildren (content, node, controller);

	// The image holds the children, so it is fitted first; the template's view can then be fitted
	// around it.
	if (backgroundView && node->backgroundStyle != 0)
		backgroundView->sizeToFit (0, 0);
	if (sizeFromContent)
	{
		result->sizeToFit (0, 0);
		// Fitting may move the frame. It goes back to the template's written corner, but only when
		// left and top are both above zero.
		if (templateRect.left > 0 && templateRect.top > 0)
		{
			URect frame = result->getFrame ();
			shiftRect (frame, templateRect.left - frame.left, templateRect.top - frame.top);
			result->setFrame (frame, true);
		}
	}

	// Built once the size is final, as it has to fill the whole view, and inserted at index 0 to
	// come before the other children. The template is still listed as being built, so a wallpaper
	// that leads back to it ends as an empty view.
	if (FTemplateNode* wallpaper = node->wallpaper.empty () ? nullptr
	                                                        : ensureDescription ().findTemplate (node->wallpaper.c_str ()))
		if (UView* back = instantiateTemplate (wallpaper, controller, nullptr))
		{
			back->setFrame (URect (0, 0, result->getFrame ().getWidth (), result->getFrame ().getHeight ()), false);
			back->setSizeMode (0xF00);
			result->insertView (0, back);
		}

	if (node->attach)
		result->setSizeMode (node->attach);
	// A target passed in keeps the controller it has; just a view made here gets one.
	if (made)
		made->setController (controller);
	if (scheme && base)
		base->setScheme (scheme);
	// Comes after children, size and wallpaper, so the controller finds the tree complete when it
	// looks for its views.
	if (controller)
	{
		auto element = IPtr<USkinElement>::adopt (new USkinElement (node, description.get ()));
		controller->notify (result, element.get ());
	}
	buildingTemplates.pop_back ();
	return result;
}

// Builds a dialog's view with the current wizard and fills the options from the template node.
// When there is no skin or no such template it returns null and leaves the options untouched.
UView* UIWizard::buildTemplateViewService (const char8* templateName, FUnknown* controllerObject, FUnknown*,
                                           UTemplateDialogOptions& options)
{
	UIWizard& wizard = current ();
	FTemplateNode* node = wizard.description ? wizard.description->findTemplate (templateName) : nullptr;
	if (!node)
		return nullptr;
	IController* controller = nullptr;
	if (controllerObject &&
	    controllerObject->queryInterface (IController::iid.toTUID (), reinterpret_cast<void**> (&controller)) == kResultOk &&
	    controller)
		controller->release (); // borrowed: the caller keeps it
	options.buttons = node->buttons;
	options.helpIdentifier = utf16Of (node->help.c_str ());
	options.title = titleOf (node->title, node->translateTitle);
	options.style = (uint32)node->windowStyle;
	const int32* limits = node->sizeLimits;
	options.sizeLimits = URect (limits[0], limits[1], limits[2], limits[3]);
	// Passed on as text, not resolved to a colour. A bitmap background is left out, since
	// instantiateTemplate puts it into the view itself.
	if (!node->background.empty () && !wizard.description->findBitmapNode (node->background.c_str ()))
		options.backgroundColor = utf16Of (node->background.c_str ());
	return wizard.instantiateTemplate (node, controller, nullptr);
}

//------------------------------------------------------------------------
// The walk
//------------------------------------------------------------------------

void UIWizard::buildChildren (UView* parent, FTagNode* node, IController* controller)
{
	if (!parent || !node)
		return;
	// Children are read by index: a controller may not change the tree, but
	// a copy of the list costs nothing next to building views.
	const std::vector<FTagNode*> children = node->getChildren ();
	for (FTagNode* child : children)
	{
		// The order of the tests matters: types with a builder of their own come before the
		// general view test, which would otherwise send some of them to createView.
		const int32 type = child->getType ();
		// Relies on the frame tags being consecutive in the enumeration, from kTagFrame to
		// kTagCol.
		if (type >= kTagFrame && type <= kTagCol)
			buildFrame (parent, static_cast<FFrameNode*> (child), controller);
		else if (type == kTagVariant && !child->name.empty ())
		{
			// The name is the condition. When it is false the whole subtree is left out; when it
			// holds, the children go into the same parent, without a view for the variant.
			if (evaluateCondition (child->name.c_str (), controller))
				buildChildren (parent, child, controller);
		}
		else if (type == kTagScrollview)
			buildScrollView (parent, child, controller);
		else if (type == kTagValuedefine)
			UGuiValues::instance ().addDefinition (*static_cast<FValueDefineNode*> (child), controller, *this);
		else if (type == kTagController)
		{
			// Without a controller, or when it has no sub-controller of that name, the element's
			// children are not built at all.
			if (!controller)
				continue;
			const std::string name = substituteVariables (child->name.c_str ());
			if (IController* sub = subController (controller, name.c_str ()))
				buildChildren (parent, child, sub);
		}
		else if (type == kTagSeparated)
			buildSeparated (parent, child, controller);
		else if (type == kTagFor)
			buildForLoop (parent, child, controller);
		else if (type == kTagSet)
		{
			// The parts are kept so that the same flags are taken back after the children; "A|B"
			// defines two flags for this subtree.
			const std::vector<std::string> names = splitBars (child->name);
			for (const std::string& flag : names)
				defineFlag (flag.c_str ());
			buildChildren (parent, child, controller);
			for (const std::string& flag : names)
				undefineFlag (flag.c_str ());
		}
		else if (type == kTagMutable)
			buildMutable (parent, child, controller);
		else if (child->isOfType (kTagView))
		{
			auto* viewNode = static_cast<FViewNode*> (child);
			// createView has added the view to the parent already, so the pointer is borrowed
			// here. The children are built inside it afterwards.
			UView* view = createView (parent, viewNode, controller);
			if (!view)
				continue;
			// A radio group's child elements do not become views of their own.
			if (!view->isTypeOf ("URadioGroup", true))
				buildChildren (view, child, controller);
			// A template's view has the template's size already.
			if (nodeRect (*viewNode).isEmpty () && !lastViewFromTemplate)
				view->sizeToFit (0, 0);
		}
		else
			buildChildren (parent, child, controller);
	}
}

// Builds a row or column. The children come first because the frame is fitted to them, and the
// view joins its parent once its size is settled.
UView* UIWizard::buildFrame (UView* parent, FFrameNode* node, IController* controller)
{
	const int32 style = (int32)(node->style | node->getDirection ());
	const int32 width = std::clamp (node->width, -kMaxSkinCoordinate, kMaxSkinCoordinate);
	const int32 height = std::clamp (node->height, -kMaxSkinCoordinate, kMaxSkinCoordinate);
	auto* view = new URowColumn (URect (0, 0, width, height), style);
	view->setName (titleOf (node->title, node->translateTitle).text16 ());
	const int32 margin = std::clamp (node->margin, -32768, 32767), spacing = std::clamp (node->spacing, -32768, 32767);
	view->setMargins (margin, margin, spacing, spacing);
	buildChildren (view, node, controller);
	// Suspended while the frame is fitted and then widened, so the second change does not lay the
	// children out again. Adding it to the parent happens with layout on.
	view->setFlag (UView::kLayoutSuspended, true);
	view->sizeToFit (0, 0);
	URect frame = view->getFrame ();
	// Width and height work as minimum sizes: with width 200, content 150 wide is widened to 200,
	// while content 250 wide stays at 250. Zero sets no minimum.
	if (width != 0 && frame.getWidth () < width)
		frame.right = frame.left + width;
	if (height != 0 && frame.getHeight () < height)
		frame.bottom = frame.top + height;
	view->setFrame (frame, false);
	view->setFlag (UView::kLayoutSuspended, false);
	if (node->attach)
		view->setSizeMode (node->attach);
	parent->addView (view);
	return view;
}

void UIWizard::buildSeparated (UView* parent, FTagNode* node, IController* controller)
{
	auto* separated = static_cast<FSeparatorViewNode*> (node);
	// The children are added straight to the parent, which may hold others already. This index
	// marks where the group's own begin.
	const int32 first = parent->countChildren ();
	buildChildren (parent, node, controller);
	UBitmap* bitmap = separated->bitmap.empty () ? nullptr : ensureDescription ().getBitmap (separated->bitmap.c_str ());
	// Dividers are collected first and added afterwards. Added inside the loop they would raise
	// the child count and be taken for neighbours themselves. Three children give two dividers,
	// none or one gives none.
	std::vector<USeparatorView*> dividers;
	for (int32 i = first; i + 1 < parent->countChildren (); i++)
	{
		auto* divider = new USeparatorView (parent->getChildAt (i), parent->getChildAt (i + 1), separated->style,
		                                    bitmap, -1);
		divider->setMinTopLeft (separated->minTopLeft);
		divider->setMinBottomRight (separated->minBottomRight);
		dividers.push_back (divider);
	}
	for (USeparatorView* divider : dividers)
	{
		if (!controller)
		{
			parent->addView (divider);
			continue;
		}
		auto element = IPtr<USkinElement>::adopt (new USkinElement (node, description.get ()));
		// The controller may answer with the divider, with another view in its place, or with null
		// to have none. The divider is released whenever it is not the answer.
		UView* answer = asView (controller->viewCreated (divider, element.get ()));
		if (answer != divider)
			divider->release ();
		if (answer)
			parent->addView (answer);
	}
}

namespace {

// A loop's shift grows by the offset every pass and stays within the
// coordinates a skin may give ("*" reads as the largest number).
void loopShift (int32& shift, int32 offset)
{
	// The sum is made in 64 bits, so two large values cannot overflow before the result is cut to
	// the range.
	shift = (int32)std::clamp<int64> (int64 (shift) + offset, -kMaxSkinCoordinate, kMaxSkinCoordinate);
}

} // namespace

void UIWizard::buildForLoop (UView* parent, FTagNode* node, IController* controller)
{
	auto* loop = static_cast<FForLoopNode*> (node);
	// A step below 1 builds nothing (a step of 0 would divide by zero, a
	// negative one would run against the range). The passes of nested loops
	// multiply: their product is kept within kMaxLoopPasses.
	const int64 wanted = loop->countPasses ();
	// Inside a loop of 10 passes this one gets at most a tenth of kMaxLoopPasses. The division may
	// come to 0, and then nothing is built.
	const int64 passes = std::min (wanted, kMaxLoopPasses / std::max<int64> (loopPasses, 1));
	if (passes <= 0)
		return;
	// The step is written as a positive number and the range gives its direction: from 5 to 1 with
	// step 2 the values run 5, 3, 1. With equal ends the value stays.
	const int32 increment = loop->range[1] > loop->range[0] ? loop->step
	                        : loop->range[1] < loop->range[0] ? -loop->step
	                                                          : 0;
	pushVariable (loop->name.c_str (), "");
	// An index, not a reference: children may push variables of their own, and the vector may then
	// move its elements.
	const size_t slot = variables.size () - 1;
	const int64 outer = loopPasses;
	loopPasses = outer * passes;
	// Kept in 64 bits because the last increment goes past the range, which could overflow at the
	// edge of 32 bits.
	int64 value = loop->range[0];
	int32 shiftX = 0, shiftY = 0;
	for (int64 pass = 0; pass < passes; pass++, value += increment)
	{
		variables[slot].value = std::to_string (value);
		if (!loop->condition.empty () && !evaluateCondition (loop->condition.c_str (), controller))
		{
			// When the condition fails, 0x1 skips the pass without moving on, 0x2 skips it but
			// leaves its gap, and neither ends the loop. With offset 20 and the second of three
			// passes failing, the third lands at 20 under 0x1 and at 40 under 0x2. If both bits
			// are set, 0x1 wins.
			if (loop->style & 0x1)
				continue;
			if (loop->style & 0x2)
			{
				loopShift (shiftX, loop->offset[0]), loopShift (shiftY, loop->offset[1]);
				continue;
			}
			break;
		}
		// Everything from this index on was added by this pass; earlier views have their shift
		// already and must not move again.
		const int32 first = parent->countChildren ();
		buildChildren (parent, node, controller);
		if (shiftX != 0 || shiftY != 0)
			for (int32 i = first; i < parent->countChildren (); i++)
			{
				UView* view = parent->getChildAt (i);
				URect frame = view->getFrame ();
				shiftRect (frame, shiftX, shiftY);
				view->setFrame (frame, true);
			}
		loopShift (shiftX, loop->offset[0]), loopShift (shiftY, loop->offset[1]);
	}
	// Back to the product of the enclosing loops, so a following loop on the same level gets its
	// full share.
	loopPasses = outer;
	popVariable ();
}

void UIWizard::buildMutable (UView* parent, FTagNode* node, IController* controller)
{
	auto* mutableNode = static_cast<FMutableNode*> (node);
	const std::vector<std::string> names = splitBars (mutableNode->variable);
	std::vector<std::string> settings = splitBars (mutableNode->setting);
	const std::vector<std::string> imposed = splitBars (mutableNode->impose);
	size_t count = names.size ();
	// Names without a setting get an empty value: names "A|B" with setting "1" give A the value
	// "1" and B an empty one. Surplus settings are ignored.
	settings.resize (std::max (settings.size (), count));
	// A false condition drops the variables alone. The flags are still defined and the content is
	// still built; count is 0, so the pops below match.
	if (!mutableNode->condition.empty () && !evaluateCondition (mutableNode->condition.c_str (), controller))
		count = 0;
	// The variables borrow their names: these copies live until they pop.
	for (size_t i = 0; i < count; i++)
		pushVariable (names[i].c_str (), settings[i].c_str ());
	for (const std::string& flag : imposed)
		defineFlag (flag.c_str ());
	if (!mutableNode->child.empty ())
	{
		// The holder takes the named template's content in place of a new base view. It is added
		// even when the template is not found and then stays without children.
		auto* holder = new UView (URect (0, 0, 0, 0));
		parent->addView (holder);
		if (FTemplateNode* child = ensureDescription ().findTemplate (mutableNode->child.c_str ()))
			instantiateTemplate (child, controller, holder);
		holder->sizeToFit (0, 0);
	}
	else
		buildChildren (parent, node, controller);
	for (size_t i = 0; i < count; i++)
		popVariable ();
	for (const std::string& flag : imposed)
		undefineFlag (flag.c_str ());
}

void UIWizard::buildScrollView (UView* parent, FTagNode* node, IController* controller)
{
	auto* scrollNode = static_cast<FScrollViewNode*> (node);
	FTemplateNode* child =
	    scrollNode->child.empty () ? nullptr : ensureDescription ().findTemplate (scrollNode->child.c_str ());
	// Nothing is built when the named template is missing, or when there is neither a name nor a
	// child element. Child elements count only if no template is named.
	if (!child && (!scrollNode->child.empty () || node->countChildren () == 0))
		return;
	auto* container = new UView (URect (0, 0, 0, 0));
	if (child)
		instantiateTemplate (child, controller, container);
	else
		buildChildren (container, node, controller);
	UView* content = container;
	// A single child becomes the scrolled content itself and the container is dropped, which saves
	// a level. With no child or several, the container stays as the content and is fitted to them.
	if (container->countChildren () == 1)
	{
		content = container->getChildAt (0);
		container->removeView (content); // its reference passes to us
		container->release ();
	}
	else
		container->sizeToFit (0, 0);

	URect rect = nodeRect (*scrollNode);
	// A side the skin left out is taken from the content: a rectangle starting at left 10 without
	// width, over content 300 wide, ends at 310.
	if (rect.getWidth () < 1)
		rect.right = rect.left + content->getFrame ().getWidth ();
	if (rect.getHeight () < 1)
		rect.bottom = rect.top + content->getFrame ().getHeight ();
	// The style goes through uint32 first; widening a negative int32 directly would set all the
	// upper bits of the 64-bit style.
	auto* scrollView = new UScrollView (rect, (uint64)(uint32)scrollNode->style, content, 16);
	scrollView->setSizeMode (scrollNode->attach);
	auto bindScroll = [&] (const std::string& name, bool vertical) {
		if (name.empty ())
			return;
		// findValue returns a reference, which is given back once the scroll view has been handed
		// the value. An unknown name leaves that direction unbound.
		if (UValue* value = findValue (name.c_str (), controller))
		{
			if (vertical)
				scrollView->setVerticalValue (value);
			else
				scrollView->setHorizontalValue (value);
			value->release ();
		}
	};
	bindScroll (scrollNode->horizontalValue, false);
	bindScroll (scrollNode->verticalValue, true);
	UColor color;
	if (!scrollNode->backgroundColor.empty () && parseSkinColor (scrollNode->backgroundColor.c_str (), color))
		scrollView->setBackground (UBrush (color));
	parent->addView (scrollView);
}

//------------------------------------------------------------------------
// The view factory
//------------------------------------------------------------------------

namespace {

// The element's active properties as the view's "PropertyCollection".
void attachProperties (UIWizard& wizard, UView& view, const FTagNode& node, IController* controller)
{
	// Made with the first active property, so an element without one gets no attribute at all.
	USkinPropertyList* list = nullptr;
	for (FTagNode* child : node.getChildren ())
	{
		if (child->getType () != kTagProperty)
			continue;
		const std::string& condition = static_cast<FPropertyNode*> (child)->condition;
		// Evaluated once, while the view is built; a later change of the condition does not alter
		// the list.
		if (!condition.empty () && !wizard.evaluateCondition (condition.c_str (), controller))
			continue;
		if (!list)
			list = new USkinPropertyList;
		list->getCollection ().addProperty (child->name.c_str (), child->data.c_str ());
	}
	if (list)
	{
		view.setAttributeObject (USkinPropertyList::kAttribute, list, 1); // takes our reference
	}
}

} // namespace

// Makes one view, gives it what all view elements share, lets the controller replace it and adds
// it to the parent. It returns null when no view came about or the parent refused it. With a
// parent the result is borrowed, without one the caller owns it.
UView* UIWizard::createView (UView* parent, FViewNode* node, IController* controller)
{
	if (!node)
		return nullptr;
	const URect rect = nodeRect (*node);
	const int32 type = node->getType ();
	UView* view = nullptr;
	UIDescription* skin = description.get ();
	// Cleared for each element. When a template supplies the view, this keeps the sizing steps
	// from fitting it again.
	lastViewFromTemplate = false;

	if (type == kTagView)
	{
		// The substituted name lasts to the end of this branch, so the controller, the template
		// search and the class lookup see the same text. The shared steps further down substitute
		// for themselves.
		SubstitutedName substituted (*this, *node);
		if (controller)
		{
			auto element = IPtr<USkinElement>::adopt (new USkinElement (node, skin));
			view = asView (controller->createView (element.get (), nullptr));
		}
		// Sources are tried in order: the controller, a template of that name, a registered view
		// class, and at last a plain UView. The first one that gives a view ends the search.
		FTemplateNode* found = view ? nullptr : ensureDescription ().findTemplate (node->name.c_str ());
		if (found)
		{
			// The element's data picks a sub-controller for the template's content. viewCreated at
			// the end still goes to the element's own controller.
			IController* templateController = controller;
			if (controller && !node->data.empty ())
				if (IController* sub = subController (controller, node->data.c_str ()))
					templateController = sub;
			view = instantiateTemplate (found, templateController, nullptr);
			lastViewFromTemplate = true;
			// May hand back a different view than the base view passed in, so the code below works
			// on the result.
			if (auto* base = FCast<UBaseView> (static_cast<FObject*> (view)))
				view = UBaseView::takeStripped (base);
			// Position comes from the element, and so does each side it gives; the rest comes from
			// the template. An empty rectangle at (10, 10) around an 80 by 30 template becomes
			// (10, 10, 90, 40).
			URect frame = rect;
			if (frame.getWidth () < 1)
				frame.right = frame.left + view->getFrame ().getWidth ();
			if (frame.getHeight () < 1)
				frame.bottom = frame.top + view->getFrame ().getHeight ();
			if (frame.differs (view->getFrame ()))
				view->setFrame (frame, true);
		}
		else if (!view)
		{
			if (UViewFactory factory = findViewClass (node->name.c_str ()))
			{
				view = factory (node, controller);
				if (view && node->attach)
					view->setSizeMode (node->attach);
			}
		}
		if (!view)
			view = new UView (rect, titleOf (node->title, node->translateTitle).text16 ());
	}
	else if (type == kTagControl)
	{
		// For controls the order is the controller, the registered control class and then the
		// application. There is no plain view to fall back on: an unknown control leaves view null
		// and the element is skipped.
		SubstitutedName substituted (*this, *node);
		auto element = IPtr<USkinElement>::adopt (new USkinElement (node, skin));
		if (controller)
			view = asView (controller->createView (element.get (), nullptr));
		std::string className;
		if (!view && static_cast<FControlNode*> (node)->getClassName (className))
			if (UControlFactory factory = findControlClass (className.c_str ()))
			{
				view = factory (static_cast<FControlNode*> (node), controller);
				if (view && node->attach)
					view->setSizeMode (node->attach);
			}
		if (!view)
			if (UApplication* application = UApplication::getCurrent ())
				view = asView (application->createCustomView (element.get (), nullptr));
	}
	else if (USkinViewConstructor construct = findSkinViewConstructor (type))
	{
		// Aligned and custom views use the name for something else than a value, so no value is
		// looked up for them.
		UValue* value = nullptr;
		if (type != kTagAlign && type != kTagCustomview && !node->name.empty ())
			value = findValue (node->name.c_str (), controller);
		view = construct (*this, node, controller, value, rect);
		// Our reference ends right after the construction; a constructor that keeps the value
		// needs a reference of its own.
		if (value)
			value->release ();
	}
	if (!view)
		return nullptr;

	// What every view element shares.
	if (type == kTagControl && view->isTypeOf ("UControl", true))
	{
		auto* control = static_cast<UControl*> (view);
		if (control->canBeDefault () && static_cast<FControlNode*> (node)->hasButtonStyle ())
			control->setDefaultControl (true);
	}
	if (!node->tooltip.empty ())
		view->setTooltip (utf16Of (substituteVariables (node->tooltip.c_str ())).text16 ());
	// The tooltip id has precedence over the name: the view name is stored only with extended
	// tooltips on and no id given.
	if (!node->tooltipId.empty ())
	{
		if (extendedTooltips () && node->tooltipId == "off")
			view->setInt ("NoTipExAutoAssign", 1);
		view->setTipexID (node->tooltipId.c_str ());
	}
	else if (extendedTooltips () && !node->name.empty ())
		view->setString ("ViewName", substituteVariables (node->name.c_str ()));
	attachProperties (*this, *view, *node, controller);
	if (!node->command.empty ())
	{
		// Needs exactly two parts: "File|Save" sets category "File" and name "Save". With one part
		// or three, no command is attached.
		const std::vector<std::string> parts = splitBars (node->command);
		if (parts.size () == 2)
		{
			const std::string category = substituteVariables (parts[0].c_str ());
			view->setString (UControl::kCommandCategory, category.c_str ());
			view->setString (UControl::kCommandName, substituteVariables (parts[1].c_str ()));
		}
	}
	if (node->attach)
		view->setSizeMode (node->attach);
	// One missing side fits the whole view to its content. Views from templates were sized above.
	if ((node->width == 0 || node->height == 0) && !lastViewFromTemplate)
		view->sizeToFit (0, 0);
	// remoteFocus is tested first, so with both set the view is excluded from focus and its own
	// wish is not touched.
	if (node->remoteFocus)
		view->setFlag (UView::kFocusExcluded, true);
	else if (node->noFocus)
		view->setWantsFocus (false);

	// Comes after the attributes, size and focus are set, so the controller sees the finished
	// view. It may answer with another view, which then takes this one's place, or with null to
	// have the element dropped.
	if (controller)
	{
		auto element = IPtr<USkinElement>::adopt (new USkinElement (node, skin));
		UView* answer = asView (controller->viewCreated (view, element.get ()));
		if (answer != view)
		{
			view->release ();
			view = answer;
			if (!view)
				return nullptr;
		}
	}
	if (parent)
	{
		// The cursor view gets the same frame and size mode and is added ahead of the view, so it
		// comes before it in the parent's order. An unknown cursor name adds nothing.
		if (!node->cursor.empty ())
			if (UCursor* cursor = ensureDescription ().getCursor (node->cursor.c_str ()))
			{
				auto* cursorView = new UCursorView (view->getFrame (), cursor);
				cursorView->setSizeMode (view->getSizeMode ());
				if (!parent->addView (cursorView))
					cursorView->release ();
			}
		// A refused view still belongs to us and has to be released; once accepted, the parent
		// holds the reference.
		if (!parent->addView (view))
		{
			view->release ();
			return nullptr;
		}
	}
	return view;
}
