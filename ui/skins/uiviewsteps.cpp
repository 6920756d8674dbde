// Construction steps of the view factory for the button family (switches,
// check boxes, help and radio buttons, radio groups) and for rows, racks,
// decoration frames, images, links and size handles, and for scroll bars,
// bitmap texts, scales and displays, rendered templates and matrices. Each step gets what the factory prepared (the wizard,
// the node, the controller, the value bound by the node's name and the
// node's rectangle) and answers a new view or null; the factory finishes
// and adds it. A missing bitmap, value or collection drops only the feature
// that needed it; the current scheme's standard control is the fall-back.
// Main thread.
#include "ui/skins/uiviewbuilder.h"

#include "core/fobject.h"
#include "ui/controllers/icontroller.h"
#include "ui/controls/ubitmapdisplay.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/umatrixvalue.h"
#include "ui/controls/ubitmapscrollbar.h"
#include "ui/controls/ubitmapslider.h"
#include "ui/controls/ubitmaptextdisplay.h"
#include "ui/controls/utextdisplay.h"
#include "ui/controls/ucheckbox.h"
#include "ui/controls/udragpad.h"
#include "ui/controls/uimage.h"
#include "ui/controls/uknob.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/upopupslider.h"
#include "ui/controls/uradiogroup.h"
#include "ui/controls/urangeslider.h"
#include "ui/controls/uringknob.h"
#include "ui/controls/uswitchvariants.h"
#include "ui/controls/utextbutton.h"
#include "ui/controls/uupdownbox.h"
#include "ui/controls/uvaluebox.h"
#include "ui/desktop/usizehandle.h"
#include "core/iptr.h"
#include "ui/graphics/uanimation.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udynamicbitmap.h"
#include "ui/graphics/ufilmstrip.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/graphics/utexture.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/columnnodes.h"
#include "ui/skins/controlnodes.h"
#include "ui/skins/skinresources.h"
#include "ui/skins/uskinelement.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uieventhandlers.h"
#include "ui/skins/uiscript.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/viewnodes.h"
#include "values/umiscvalues.h"
#include "values/uscrollvalue.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uframe.h"
#include "ui/views/ulinkview.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/upopupoverlaygadget.h"
#include "ui/views/uwindowcanvas.h"
#include "ui/views/uwindowcomposer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

//------------------------------------------------------------------------
// What the steps share
//------------------------------------------------------------------------

// The bitmap an attribute names after variable substitution (raw: as
// written); null for an empty attribute or a name of no bitmap. Borrowed:
// the description keeps it.
UBitmap* viewStepBitmap (UIWizard& wizard, const std::string& name, bool raw = false)
{
	UIDescription* skin = wizard.getDescription ();
	if (!skin || name.empty ())
		return nullptr;
	if (raw)
		return skin->getBitmap (name.c_str ());
	const std::string substituted = wizard.substituteVariables (name.c_str ());
	return skin->getBitmap (substituted.c_str ());
}

// The controller's value of an attribute's text after substitution
// (borrowed); asked only with a controller and a text.
UValue* viewStepControllerValue (UIWizard& wizard, IController* controller, const std::string& name)
{
	if (!controller || name.empty ())
		return nullptr;
	const std::string substituted = wizard.substituteVariables (name.c_str ());
	return controller->findValue (substituted.c_str ());
}

int32 viewStepSchemeSize (const char8* name)
{
	UScheme* scheme = UIWizard::currentScheme ();
	return scheme ? scheme->getSize (UScheme::findSizeIndex (name)) : 0;
}

// A missing extent becomes the scheme's size of that name.
void viewStepDefaultSize (URect& rect, const char8* widthName, const char8* heightName)
{
	if (rect.getWidth () == 0)
		rect.right = rect.left + viewStepSchemeSize (widthName);
	if (rect.getHeight () == 0)
		rect.bottom = rect.top + viewStepSchemeSize (heightName);
}

String viewStepText16 (const std::string& text)
{
	String out;
	out.assignUtf8 (text.c_str ());
	return out;
}

// The current scheme's standard control of a kind (null for kinds it
// does not make); its title in Unicode, as shown (empty: none).
UControl* viewStepStandardControl (int32 kind, const URect& rect, uint32 style, UValue* value,
                                   const String& title = String ())
{
	UScheme* scheme = UIWizard::currentScheme ();
	return scheme ? scheme->createControl (kind, rect, style, value, title.isEmpty () ? nullptr : title.text16 ())
	              : nullptr;
}

// The title after substitution, as the view shows it: with translation the
// skin's translation of the substituted text.
String viewStepSubstitutedTitle (UIWizard& wizard, const FViewNode& node, bool translate)
{
	const std::string substituted = wizard.substituteVariables (node.title.c_str ());
	if (translate && !substituted.empty ())
		return String (UIWizard::translateSkinText (substituted.c_str ()));
	return viewStepText16 (substituted);
}

// Margins and spacing as a skin writes them, kept within 16 bits: an
// expression such as "*" reads as the largest number, which the layouts
// would add to positions past the range of a coordinate.
int32 viewStepSpacing (int32 v)
{
	return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

// The controller as the object a control keeps for its popup template.
CmObject* viewStepControllerObject (IController* controller)
{
	void* face = nullptr;
	if (!controller || controller->queryInterface (FObject::iid, &face) != kResultOk || !face)
		return nullptr;
	auto* object = static_cast<FObject*> (face);
	object->release (); // borrowed: the builder's caller keeps the controller
	return FCast<CmObject> (object);
}

//------------------------------------------------------------------------
// "switch"
//------------------------------------------------------------------------

// The rate of a blinking switch: the number "rate" holds, 120 when it is
// none or not above 0, so no skin makes a zero blink period (the rate
// value, when the controller has one, is the switch's).
int32 switchStepRate (const std::string& text)
{
	if (text.empty ())
		return 120;
	char* end = nullptr;
	const long number = std::strtol (text.c_str (), &end, 10);
	if (end == text.c_str () || *end != 0 || number <= 0 || number > INT32_MAX)
		return 120;
	return int32 (number);
}

bool switchStepHasEvents (const FSwitchNode& node)
{
	for (const std::string& text : node.events)
		if (!text.empty ())
			return true;
	return false;
}

// The handlers of the six event texts: "script:" a skin script, "inline:"
// code compiled now, once, anything else an animation of the animated
// bitmap by name (none without one). What does not resolve leaves its event
// without a handler.
void switchStepAddEvents (UIWizard& wizard, const FSwitchNode& node, UView* view, UAnimatedBitmap* animated)
{
	UIEventCollection& events = UIEventCollection::instance ();
	for (int32 i = 0; i < UIEventEntry::kEventCount; i++)
	{
		const std::string& text = node.events[i];
		if (text.empty ())
			continue;
		if (text.compare (0, 7, "script:") == 0)
		{
			UIDescription* skin = wizard.getDescription ();
			if (UIScript* script = skin ? skin->getScript (text.c_str () + 7) : nullptr)
				events.setHandler (view, i, new UIScriptExecutor (script, view));
		}
		else if (text.compare (0, 7, "inline:") == 0)
		{
			if (UIScript* script = UIScript::compileText (text.c_str () + 7))
			{
				events.setHandler (view, i, new UIScriptExecutor (script, view));
				script->release ();
			}
		}
		else if (animated)
		{
			// The animations that play on a bitmap: "blend" and "rotate". A
			// film strip's animation draws in a view of its own, not through
			// the switch's bitmap.
			if (UAnimation* animation = UAnimation::createForBitmap (text.c_str (), view, animated))
				events.setHandler (view, i, new UAnimationExecutor (animation, animated));
		}
	}
}

UView* makeSwitchView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FSwitchNode*> (node);
	URect r = rect;
	UView* view = nullptr;
	const bool hasEvents = switchStepHasEvents (*element);
	IPtr<UAnimatedBitmap> animated;

	// The scheme's own switch, when it makes one.
	if ((element->style & USwitchBase::kScheme) != 0)
		if (UControl* made = viewStepStandardControl (7, r, element->style, value))
			return made;

	if (!element->title.empty ())
	{
		viewStepDefaultSize (r, "buttonwidth", "buttonheight");
		UBitmap* bitmap = viewStepBitmap (wizard, element->bitmap);
		UBitmap* icon = viewStepBitmap (wizard, element->icon);
		if (icon)
		{
			const String title = viewStepText16 (element->title);
			view = new UTransparentButton (r, value, icon, element->style, title.text16 ());
		}
		else
		{
			const std::string substituted = wizard.substituteVariables (element->title.c_str ());
			UValue* titleValue = viewStepControllerValue (wizard, controller, substituted);
			const uint32 mode = element->style;
			if (!bitmap && !titleValue && r.getHeight () == viewStepSchemeSize ("buttonheight") &&
			    (mode == USwitchBase::kPush || mode == USwitchBase::kButton))
				view = viewStepStandardControl (0, r, 0, value, viewStepText16 (element->title));
			if (!view)
			{
				UTextSwitch* made = nullptr;
				if (titleValue && titleValue->isTypeOf ("UStringValue", false))
					made = new UTextSwitch (r, bitmap, element->style, value, static_cast<UStringValue*> (titleValue));
				else
				{
					const String title = viewStepSubstitutedTitle (wizard, *element, true);
					made = new UTextSwitch (r, bitmap, title.text16 (), element->style, value);
				}
				made->setTitleOffset (UPoint (element->offset[0], element->offset[1]));
				made->setTitleAlignment (int32 (element->justification));
				UFont font;
				if (UIDescription::findEnclosingFont (element, font))
					made->setTitleFont (font);
				view = made;
			}
		}
	}
	else
	{
		UBitmap* bitmap = viewStepBitmap (wizard, element->bitmap);
		UBitmap* icon = viewStepBitmap (wizard, element->icon);
		UBitmap* icon2 = viewStepBitmap (wizard, element->icon2);
		// With events the icon (else the bitmap) is drawn through an
		// animated bitmap the event animations play on.
		if (hasEvents && (icon || bitmap))
		{
			UBitmap*& wrapped = icon ? icon : bitmap;
			animated = IPtr<UAnimatedBitmap>::adopt (new UAnimatedBitmap (wrapped));
			wrapped = animated.get ();
		}
		UValue* blink = element->blink.empty () ? nullptr : viewStepControllerValue (wizard, controller, element->blink);
		if (blink && bitmap)
		{
			UValue* rateValue = viewStepControllerValue (wizard, controller, element->rate);
			view = new UBlinkSwitch (r, bitmap, value, blink, rateValue, switchStepRate (element->rate));
		}
		else if (bitmap && (icon || icon2))
		{
			auto* made = new UIconSwitch (r, bitmap, icon, icon2, element->style, value);
			made->setIconOffset (UPoint (element->offset[0], element->offset[1]));
			view = made;
		}
		else if (bitmap)
			view = new USwitch (r, value, bitmap, element->style);
		else
			view = new UTransparentButton (r, value, icon, element->style, nullptr);
	}

	if (view && hasEvents)
		switchStepAddEvents (wizard, *element, view, animated.get ());
	if (view && element->opacity >= 0)
		if (auto* sw = FCast<USwitchBase> (view))
			sw->setOpacity (element->opacity & 0xFF);
	if (view && !element->templateName.empty ())
		if (auto* control = FCast<UControl> (view))
			control->setPopupTemplate (element->templateName.c_str (), viewStepControllerObject (controller),
			                           element->controllerId.empty () ? nullptr : element->controllerId.c_str ());
	return view;
}

//------------------------------------------------------------------------
// "checkbox"
//------------------------------------------------------------------------

UView* makeCheckBoxView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FCheckBoxNode*> (node);
	URect r = rect;
	viewStepDefaultSize (r, "checkboxheight", "checkboxheight");
	String title = viewStepText16 (element->title);
	if (UValue* titleValue = viewStepControllerValue (wizard, controller, element->titleValue))
		titleValue->toString (title);

	UControl* made = nullptr;
	UBitmap* bitmap = viewStepBitmap (wizard, element->bitmap, true);
	if (bitmap)
		made = new UBitmapCheckBox (r, value, title.text16 (), bitmap);
	else if ((element->style & 0x1) != 0)
		made = new UCrossBox (r, value, title.text16 ());
	else
		made = viewStepStandardControl (2, r, 0, value, title);
	auto* box = FCast<UCheckBoxBase> (made);
	if (!box)
		return made;
	if ((element->style & 0x2) != 0)
		box->setCheckFlags (UCheckBoxBase::kRadio, true);
	if ((element->style & 0x8) != 0)
		box->setCheckFlags (UCheckBoxBase::kPush, true);
	UFont font;
	if ((element->style & 0x4) != 0 && UIDescription::findEnclosingFont (element, font))
		box->setFont (font);
	return box;
}

//------------------------------------------------------------------------
// "helpbutton", "radiobutton", "bitmapradiobutton", "radiogroup"
//------------------------------------------------------------------------

UView* makeHelpButtonView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FHelpButtonNode*> (node);
	URect r = rect;
	viewStepDefaultSize (r, "buttonwidth", "buttonheight");
	const String title = element->title.empty () ? String () : viewStepText16 (element->title);
	return new UHelpButton (r, title.isEmpty () ? nullptr : title.text16 (), element->locator.c_str ());
}

UView* makeRadioButtonView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	URect r = rect;
	viewStepDefaultSize (r, "radiobuttonheight", "radiobuttonheight");
	return viewStepStandardControl (3, r, 0, value, viewStepText16 (node->title));
}

// Every control below the view, at any depth, in document order.
void radioGroupStepCollectControls (UView* view, std::vector<UControl*>& out)
{
	for (UView* child : view->getChildren ())
	{
		if (auto* control = FCast<UControl> (child))
			out.push_back (control);
		radioGroupStepCollectControls (child, out);
	}
}

UView* makeRadioGroupView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FRadioGroupNode*> (node);
	const bool horizontal = (element->style & UViewLayouter::kHorizontal) != 0;
	if (element->countChildren () == 0 && value && value->isTypeOf ("UStringListValue", false))
	{
		UIDescription* skin = wizard.getDescription ();
		UBitmapCollection* bitmaps =
		    skin && !element->bitmaps.empty () ? skin->getBitmapCollection (element->bitmaps.c_str ()) : nullptr;
		return new URadioGroupControl (rect, horizontal ? 512 : 256, value, bitmaps);
	}
	const int32 item = element->itemHeight;
	auto* group = new URadioGroup (rect, nullptr, value, element->style, URect (0, 0, item, item));
	const int32* spacing = element->spacing;
	group->setMargins (viewStepSpacing (spacing[0]), viewStepSpacing (spacing[1]), viewStepSpacing (spacing[2]),
	                   viewStepSpacing (spacing[3]));
	if ((element->style & (UViewLayouter::kHorizontal | UViewLayouter::kVertical)) != 0)
	{
		// The members straight into the group, also from inside true
		// variants.
		std::vector<FTagNode*> nodes;
		wizard.collectViewNodes (element, controller, &nodes);
		for (FTagNode* child : nodes)
			if (child->isOfType (kTagView)) // the variants themselves, properties and the like make nothing
				wizard.createView (group, static_cast<FViewNode*> (child), controller);
	}
	else
	{
		wizard.buildChildren (group, element, controller);
		std::vector<UControl*> controls;
		radioGroupStepCollectControls (group, controls);
		for (UControl* control : controls)
			group->registerMember (control);
	}
	return group;
}

//------------------------------------------------------------------------
// "rowcol", "rack", "decor", "image", "sizehandle"
//------------------------------------------------------------------------

UView* makeRowColumnView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FRowColumnNode*> (node);
	URowColumn* view = node->getType () == kTagRack ? new URackView (rect, int32 (element->style), value)
	                                                : new URowColumn (rect, int32 (element->style));
	view->setName (viewStepSubstitutedTitle (wizard, *element, false).text16 ());
	const int32* spacing = element->spacing;
	view->setMargins (viewStepSpacing (spacing[0]), viewStepSpacing (spacing[1]), viewStepSpacing (spacing[2]),
	                  viewStepSpacing (spacing[3]));
	return view;
}

UView* makeDecorView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FFrameDecorNode*> (node);
	const String title = element->title.empty () ? String () : viewStepSubstitutedTitle (wizard, *element, false);
	UColor color;
	if (!element->backgroundColor.empty () && wizard.resolveColor (element->backgroundColor.c_str (), color))
		return new UFrame (rect, element->kind, color, title.text16 ());
	return new UFrame (rect, element->kind, title.text16 ());
}

UView* makeImageView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FImageNode*> (node);
	const int32* m = element->margins;
	UImage* image = createImage (rect, viewStepBitmap (wizard, element->bitmap), int32 (element->style),
	                             URect (m[0], m[1], m[2], m[3]));
	if (!image)
		return nullptr;
	image->setName (viewStepText16 (element->title).text16 ());

	// "collection" replaces the image's bitmaps by its own in order, and
	// "property" children named "bitmap" add the bitmaps they name; the
	// controller's value of the name then picks the one shown.
	UIDescription* skin = wizard.getDescription ();
	const std::string collectionName = wizard.substituteVariables (element->collection.c_str ());
	UBitmapCollection* collection =
	    skin && !collectionName.empty () ? skin->getBitmapCollection (collectionName.c_str ()) : nullptr;
	bool pickedByValue = false;
	if (collection && collection->count () > 0)
	{
		image->removeAllBitmaps ();
		for (int32 i = 0; i < collection->count (); i++)
			image->addBitmap (collection->at (i));
		pickedByValue = true;
	}
	bool listed = false;
	for (FTagNode* child : element->getChildren ())
	{
		if (child->getType () != kTagProperty || child->name != "bitmap")
			continue;
		listed = true;
		if (UBitmap* bitmap = viewStepBitmap (wizard, child->data))
			image->addBitmap (bitmap);
	}
	if (pickedByValue || listed)
		if (UValue* pick = viewStepControllerValue (wizard, controller, element->name))
			image->setValue (pick);
	return image;
}

UView* makeSizeHandleView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	return new USizeHandle (rect, 1, 1, false);
}

// "a": the link is "href", or the display text of the value the name
// names; a title shows as the link's text ("%url" the link itself).
UView* makeLinkView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FLinkViewNode*> (node);
	String link = viewStepText16 (element->target);
	if (UValue* named = viewStepControllerValue (wizard, controller, element->name))
		named->toString (link);
	if (!element->title.empty ())
	{
		const String text = element->title == "%url" ? link : viewStepText16 (element->title);
		if (ULinkView* view = ULinkView::createTextLink (rect, text.text16 (), link.text16 ()))
			return view;
	}
	return new ULinkView (rect, link.text16 ());
}

//------------------------------------------------------------------------
// "slider", "updownbox"
//------------------------------------------------------------------------

// A film strip named by "bitmap" makes a ribbon slider; a "handle" or
// "background" bitmap a bitmap slider (multi-handle with the word);
// otherwise the scheme's slider (control kind 5), else a plain one. The
// colours are skin colours ("stripcolor" green when it is none), a
// "color-value" names a colour value.
UView* makeSliderView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FSliderNode*> (node);
	const uint32 style = uint32 (element->style);
	USlider* slider = nullptr;
	UBitmap* handle = viewStepBitmap (wizard, element->handle, true);
	UBitmap* background = viewStepBitmap (wizard, element->background, true);
	if (auto* strip = FCast<UFilmStrip> (viewStepBitmap (wizard, element->bitmap, true)))
		slider = new URibbonSlider (rect, style, value, strip, element->rotaryMultiplier, handle);
	else if (handle || background)
	{
		const UPoint offset (element->offset[0], element->offset[1]);
		UBitmapSlider* bitmapSlider =
		    (style & USlider::kMultiHandle) ? new UMultiHandleBitmapSlider (rect, style, value, handle, background, offset)
		                                    : new UBitmapSlider (rect, style, value, handle, background, offset);
		UColor strip (15);
		parseSkinColor (element->stripColor.c_str (), strip);
		bitmapSlider->setStripColor (strip);
		slider = bitmapSlider;
	}
	else if (UControl* made = viewStepStandardControl (5, rect, style, value))
	{
		slider = FCast<USlider> (made);
		if (!slider)
			return made;
	}
	else
		slider = new USlider (rect, style, value);
	if (element->handleSize >= 0)
		slider->setHandleSize (element->handleSize);
	UColor color;
	if (parseSkinColor (element->foregroundColor.c_str (), color))
		slider->setBarColor (color);
	if (parseSkinColor (element->backgroundColor.c_str (), color))
		slider->setBarBackColor (color);
	if (parseSkinColor (element->handleColor.c_str (), color))
		slider->setHandleColor (color);
	if (auto* colorValue = FCast<UColorValue> (viewStepControllerValue (wizard, controller, element->colorValue)))
		slider->setColorValue (colorValue);
	return slider;
}

// The element's value is the lower end, "name2" the upper; "handle" the
// handle bitmap of both ends, "background" the range bitmap.
UView* makeRangeSliderView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FRangeSliderNode*> (node);
	return new URangeSliderView (rect, int32 (element->style), value, viewStepBitmap (wizard, element->handle, true),
	                             viewStepBitmap (wizard, element->background, true),
	                             viewStepControllerValue (wizard, controller, element->secondName),
	                             UPoint (element->offset[0], element->offset[1]));
}

// A box without a width or height is "buttonheight" in that extent.
UView* makeUpDownBoxView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FUpDownBoxNode*> (node);
	URect r = rect;
	viewStepDefaultSize (r, "buttonheight", "buttonheight");
	return new UUpDownBox (r, element->style, value, viewStepText16 (element->name).text16 ());
}

//------------------------------------------------------------------------
// "knob", "ringknob"
//------------------------------------------------------------------------

// A film strip named by "bitmap" makes a film-strip knob (an element
// without a size takes a frame's size); a "background" bitmap a bitmap
// knob with "handle" and "offset"; else the scheme's knob (control kind 6),
// else a plain one.
UView* makeKnobView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FKnobNode*> (node);
	UView* view = nullptr;
	if (auto* strip = FCast<UFilmStrip> (viewStepBitmap (wizard, element->bitmap)))
	{
		URect r = rect;
		if (r.isEmpty ())
			r = URect (0, 0, strip->getWidth (), strip->getHeight ());
		view = new UAnimatedKnob (r, element->style, value, strip);
	}
	else if (UBitmap* background = viewStepBitmap (wizard, element->background))
		view = new UBitmapKnob (rect, element->style, value, viewStepBitmap (wizard, element->handle), background,
		                        UPoint (element->offset[0], element->offset[1]));
	else if (UControl* made = viewStepStandardControl (6, rect, element->style, value))
		view = made;
	else
		view = new UKnob (rect, element->style, value);
	view->setName (viewStepText16 (element->name).text16 ());
	return view;
}

// The left, right and alternative values by their names; colours as skin
// colours, a "ringcolor" that is none may name a colour value.
UView* makeRingKnobView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FRingKnobNode*> (node);
	auto* strip = FCast<UFilmStrip> (viewStepBitmap (wizard, element->bitmap));
	auto* knob = new URingKnob (rect, value, viewStepControllerValue (wizard, controller, element->nameLeft),
	                            viewStepControllerValue (wizard, controller, element->nameRight),
	                            viewStepControllerValue (wizard, controller, element->nameAlt), element->style,
	                            viewStepBitmap (wizard, element->overlay), viewStepBitmap (wizard, element->handle),
	                            viewStepBitmap (wizard, element->background), strip);
	UColor color;
	if (parseSkinColor (element->backColor.c_str (), color))
		knob->setBackColor (color);
	if (parseSkinColor (element->reverseColor.c_str (), color))
		knob->setReverseColor (color);
	if (parseSkinColor (element->ringColor.c_str (), color))
		knob->setRingColor (color);
	else if (auto* colorValue = FCast<UColorValue> (viewStepControllerValue (wizard, controller, element->ringColor)))
		knob->setRingColorValue (colorValue);
	knob->setInnerSize (element->innerSize);
	knob->setName (viewStepText16 (element->name).text16 ());
	return knob;
}

//------------------------------------------------------------------------
// "valuebox", "rationalbox"
//------------------------------------------------------------------------

// The text display's element read as a value box (the value-box words
// added by the node).
UView* makeValueBoxView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FValueBoxNode*> (node);
	auto* box = new UValueBox (UTextDisplay::skinFrame (rect), element->style, value,
	                           viewStepText16 (element->name).text16 (), element->displayWidth);
	box->applySkinNode (wizard, node, controller);
	return box;
}

// A frame without width is "buttonwidth", one without height
// "buttonheight"; the alignment from "just".
UView* makeRationalBoxView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FRationalBoxNode*> (node);
	URect r = rect;
	viewStepDefaultSize (r, "buttonwidth", "buttonheight");
	auto* box = new URationalValueBox (r, element->style, viewStepText16 (element->name).text16 (), value);
	box->setAlignment (uint8 (element->justification));
	return box;
}

const bool switchStepRegistered = registerSkinViewConstructor (kTagSwitch, makeSwitchView);
const bool checkBoxStepRegistered = registerSkinViewConstructor (kTagCheckbox, makeCheckBoxView);
const bool helpButtonStepRegistered = registerSkinViewConstructor (kTagHelpbutton, makeHelpButtonView);
const bool radioButtonStepRegistered = registerSkinViewConstructor (kTagRadiobutton, makeRadioButtonView);
const bool bitmapRadioButtonStepRegistered = registerSkinViewConstructor (kTagBitmapradiobutton, makeRadioButtonView);
const bool radioGroupStepRegistered = registerSkinViewConstructor (kTagRadiogroup, makeRadioGroupView);
const bool rowColumnStepRegistered = registerSkinViewConstructor (kTagRowcol, makeRowColumnView);
const bool rackStepRegistered = registerSkinViewConstructor (kTagRack, makeRowColumnView);
const bool decorStepRegistered = registerSkinViewConstructor (kTagDecor, makeDecorView);
const bool imageStepRegistered = registerSkinViewConstructor (kTagImage, makeImageView);
const bool linkStepRegistered = registerSkinViewConstructor (kTagA, makeLinkView);
const bool sizeHandleStepRegistered = registerSkinViewConstructor (kTagSizehandle, makeSizeHandleView);
const bool sliderStepRegistered = registerSkinViewConstructor (kTagSlider, makeSliderView);
const bool upDownBoxStepRegistered = registerSkinViewConstructor (kTagUpdownbox, makeUpDownBoxView);
const bool valueBoxStepRegistered = registerSkinViewConstructor (kTagValuebox, makeValueBoxView);
const bool rationalBoxStepRegistered = registerSkinViewConstructor (kTagRationalbox, makeRationalBoxView);
const bool rangeSliderStepRegistered = registerSkinViewConstructor (kTagRangeslider, makeRangeSliderView);
const bool knobStepRegistered = registerSkinViewConstructor (kTagKnob, makeKnobView);
const bool ringKnobStepRegistered = registerSkinViewConstructor (kTagRingknob, makeRingKnobView);

//------------------------------------------------------------------------
// "optmenu", "opttoggle"
//------------------------------------------------------------------------

// The text display's element with the option-menu words; "popup-size"
// becomes the popup rectangle.
UView* makeOptionMenuView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FOptionMenuNode*> (node);
	auto* menu = new UOptionMenu (UTextDisplay::skinFrame (rect), element->style, value,
	                              viewStepText16 (element->name).text16 (), element->displayWidth);
	menu->applySkinNode (wizard, node, controller);
	menu->setPopupRect (
	    URect (element->popupRect[0], element->popupRect[1], element->popupRect[2], element->popupRect[3]));
	return menu;
}

// The text display's element with "decrement".
UView* makeOptionToggleView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FOptionToggleNode*> (node);
	auto* toggle = new UOptionToggle (UTextDisplay::skinFrame (rect), element->style, value,
	                                  viewStepText16 (element->name).text16 (), element->displayWidth);
	toggle->applySkinNode (wizard, node, controller);
	return toggle;
}

//------------------------------------------------------------------------
// "progressbar"
//------------------------------------------------------------------------

// The scheme's progress bar (control kind 8) with the element's words; a
// bar without a bound value makes its own.
UView* makeProgressBarView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FProgressBarNode*> (node);
	return viewStepStandardControl (8, rect, element->style, value);
}

const bool progressBarStepRegistered = registerSkinViewConstructor (kTagProgressbar, makeProgressBarView);
const bool optionMenuStepRegistered = registerSkinViewConstructor (kTagOptmenu, makeOptionMenuView);
const bool optionToggleStepRegistered = registerSkinViewConstructor (kTagOpttoggle, makeOptionToggleView);

//------------------------------------------------------------------------
// "scrollbar", "bitmaptext", "bitmapscale", "bitmapdisplay",
// "bitmaptextswitch", "render", "matrix"
//------------------------------------------------------------------------

// A bitmap scroll bar over the collection "bitmaps" names, else the
// scheme's scroll bar (control kind 4) in the element's orientation; a
// missing extent is the scheme's "scrollbarwidth".
UView* makeScrollBarView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FScrollBarNode*> (node);
	URect r = rect;
	viewStepDefaultSize (r, "scrollbarwidth", "scrollbarwidth");
	UIDescription* skin = wizard.getDescription ();
	UBitmapCollection* parts =
	    skin && !element->bitmaps.empty () ? skin->getBitmapCollection (element->bitmaps.c_str ()) : nullptr;
	UView* view = nullptr;
	if (parts)
		view = new UBitmapScrollBar (r, parts, element->orientation, FCast<UScrollValue> (value), true, 2, 0);
	else
		view = viewStepStandardControl (4, r, element->orientation, value);
	if (view)
		view->setName (viewStepText16 (element->title).text16 ());
	return view;
}

// A bitmap-font display (rotating with a rotate word) when "bitmapfont"
// names a font, else a plain text display; the text family's attributes.
UView* makeBitmapTextView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FBitmapTextDisplayNode*> (node);
	const URect r = UTextDisplay::skinFrame (rect);
	const int32 width = element->displayWidth == -1 ? 0 : element->displayWidth;
	const String text = viewStepText16 (element->name);
	UIDescription* skin = wizard.getDescription ();
	const std::string fontName = wizard.substituteVariables (element->bitmapFont.c_str ());
	UBitmapFont* font = skin && !fontName.empty () ? skin->getBitmapFont (fontName.c_str ()) : nullptr;
	UTextDisplay* display = nullptr;
	if (font && (element->style & UBitmapRotateTextDisplay::kRotationStyles) != 0)
		display = new UBitmapRotateTextDisplay (r, element->style, value, font, text.text16 (), width);
	else if (font)
		display = new UBitmapTextDisplay (r, element->style, value, font, text.text16 (), width);
	else
		display = new UTextDisplay (r, element->style, value, text.text16 (), width);
	display->applySkinNode (wizard, node, controller);
	return display;
}

// A bitmap scale with "bitmap" and "background" (as written), else a drawn
// one; "maximum" names the controller's second value.
UView* makeBitmapScaleView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FBitmapScaleNode*> (node);
	UBitmap* on = viewStepBitmap (wizard, element->bitmap, true);
	UBitmap* off = viewStepBitmap (wizard, element->background, true);
	UValue* maximum = viewStepControllerValue (wizard, controller, element->maximum);
	const UPoint offset (element->offset[0], element->offset[1]);
	UDrawnScale* scale = nullptr;
	if (on && off)
		scale = maximum ? new UBitmapScale (rect, value, maximum, element->style, on, off, offset)
		                : new UBitmapScale (rect, value, element->style, on, off, offset);
	else
		scale = new UDrawnScale (rect, value, maximum, element->style);
	scale->setStep (element->segmentSize);
	scale->setName (viewStepText16 (element->title).text16 ());
	return scale;
}

// A bitmap display of "bitmap" with the overlays "icon" and "icon2";
// nothing without its bitmap.
UView* makeBitmapDisplayView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FBitmapDisplayNode*> (node);
	UBitmap* strip = viewStepBitmap (wizard, element->bitmap);
	if (!strip)
		return nullptr;
	auto* display = new UBitmapDisplay (rect, value, strip, element->style, viewStepBitmap (wizard, element->icon),
	                                    viewStepBitmap (wizard, element->icon2));
	display->setOverlayOffset (UPoint (element->offset[0], element->offset[1]));
	display->setName (viewStepText16 (element->title).text16 ());
	return display;
}

// A text switch drawn in the bitmap fonts of the property collection
// "fontNames" names ("fontNormal", "fontPressed", "fontRollover",
// "fontDisabled"); the title as written after substitution.
UView* makeBitmapTextSwitchView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value,
                                 const URect& rect)
{
	auto* element = static_cast<FBitmapTextSwitchNode*> (node);
	const String title = viewStepSubstitutedTitle (wizard, *element, false);
	auto* button =
	    new UBitmapTextSwitch (rect, viewStepBitmap (wizard, element->bitmap), title.text16 (), element->style, value);
	button->setTitleOffset (UPoint (element->offset[0], element->offset[1]));
	button->setTextOffset (element->margin);
	button->setTitleAlignment (int32 (element->justification));
	if (UPropertyCollection* fonts = wizard.ensureDescription ().getPropertyCollection (element->fontNames.c_str ()))
	{
		std::vector<std::pair<std::string, std::string>> names;
		for (int32 i = 0; i < fonts->count (); i++)
			names.emplace_back (fonts->getNameAt (i), fonts->getValueAt (i));
		button->BitmapFontSet::load (names);
	}
	return button;
}

// The largest side of a scaled rendering: a skin's "scale" of thousands of
// percent would otherwise ask for an image of gigabytes (and minutes of
// scaling); 2048 pixels a side is more than any control of a skin shows.
constexpr int64 kMaxRenderSide = 2048;

// The bitmap of a rendered template: the "clip" part (kept inside the
// bitmap), then scaled by "scale" percent, both sides by the one factor, so
// that its shape stays; a scale that would make a side larger than
// kMaxRenderSide is reduced until the larger side is that. A scale of 0 or
// less is the bitmap's own size: no skin makes an empty image. The caller's
// reference.
UBitmap* renderStepShape (UBitmap* bitmap, const int32 clip[4], int32 scale)
{
	if (clip[2] > 0 && clip[3] > 0)
	{
		const int32 w = bitmap->getWidth (), h = bitmap->getHeight ();
		const int32 left = std::clamp (clip[0], 0, w), top = std::clamp (clip[1], 0, h);
		const int64 right = std::clamp<int64> (int64 (clip[0]) + clip[2], left, w);
		const int64 bottom = std::clamp<int64> (int64 (clip[1]) + clip[3], top, h);
		if (UBitmap* part = bitmap->extract (URect (left, top, int32 (right), int32 (bottom))))
		{
			bitmap->release ();
			bitmap = part;
		}
	}
	if (scale > 0 && scale != 100)
	{
		const int64 w = bitmap->getWidth (), h = bitmap->getHeight ();
		const int64 longer = std::max<int64> ({w, h, 1});
		// The scale in percent that brings the longer side to the limit.
		const int64 held = std::min<int64> (scale, std::max<int64> (kMaxRenderSide * 100 / longer, 1));
		const int32 size[2] = {int32 (std::clamp<int64> (w * held / 100, 0, kMaxRenderSide)),
		                       int32 (std::clamp<int64> (h * held / 100, 0, kMaxRenderSide))};
		if (UBitmap* scaled = bitmap->createScaled (size, 1))
		{
			bitmap->release ();
			bitmap = scaled;
		}
	}
	return bitmap;
}

// "render": the template built with the controller and drawn once into an
// image; nothing without a view or an image.
UView* makeRenderView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FRenderedViewNode*> (node);
	if (element->templateName.empty ())
		return nullptr;
	const std::string name = wizard.substituteVariables (element->templateName.c_str ());
	auto content = IPtr<UBaseView>::adopt (wizard.createTemplateView (name.c_str (), controller));
	if (!content)
		return nullptr;
	UBitmap* bitmap = renderViewToBitmap (content.get ());
	if (!bitmap)
		return nullptr;
	bitmap = renderStepShape (bitmap, element->clip, element->scale);
	URect r = rect;
	if (r.isEmpty ())
		r = URect (r.left, r.top, r.left + bitmap->getWidth (), r.top + bitmap->getHeight ());
	auto* view = new UTextureImageView (r, bitmap, uint16 (std::clamp (element->alpha, 0, 0xFFFF)));
	bitmap->release ();
	return view;
}

// "matrix": a plug-in's matrix value shows in a matrix view over the value's
// definition, with one column (and one column definition) per "column" of
// the node's "columns" (a bitmap column's bitmap from the skin); any other
// matrix is the controller's own view.
UView* makeMatrixView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	if (auto* matrix = FCast<UMatrixValue> (value))
	{
		UPlugMatrixDef* definition = matrix->getDefinition ();
		definition->removeAllColumns ();
		auto list = IPtr<UColumnList>::adopt (new UColumnList);
		std::vector<FTagNode*> lists;
		node->collectChildrenOfType (kTagColumns, lists);
		for (FTagNode* columns : lists)
			for (FTagNode* child : columns->getChildren ())
				if (child->getType () == kTagColumn)
				{
					auto* column = static_cast<FColumnNode*> (child);
					list->addColumn (column->width, String (column->title.c_str ()).text16 (), column->minWidth);
					UBitmap* bitmap = column->style & UPlugColDef::kBitmap ? viewStepBitmap (wizard, column->data) : nullptr;
					definition->addColumn (column->name.c_str (), (int32)column->style, column->justification,
					                       bitmap ? static_cast<FObject*> (bitmap) : nullptr);
				}
		const uint64 style = static_cast<FMatrixViewNode*> (node)->style;
		definition->addRef (); // the view takes a reference over
		auto* view = new UMatrixView (rect, style, definition, list.get (), 16, 0);
		return view;
	}
	if (!controller)
		return nullptr;
	auto element = IPtr<USkinElement>::adopt (new USkinElement (node, wizard.getDescription ()));
	return FCast<UView> (static_cast<FObject*> (controller->createView (element.get (), nullptr)));
}

// "popupoverlaygadget": an icon switch that opens its "template" as an
// overlay panel, built by the builder's controller, over a mask of
// "maskcolor" (the default colour when that does not read as one).
UView* makePopupOverlayGadgetView (UIWizard& wizard, FViewNode* node, IController* controller, UValue*, const URect& rect)
{
	auto* element = static_cast<FPopupOverlayGadgetNode*> (node);
	UColor mask;
	if (!parseSkinColor (element->maskColor.c_str (), mask))
		mask = UColor ();
	return new UPopupOverlayGadget (rect, element->style, viewStepBitmap (wizard, element->bitmap),
	                                viewStepBitmap (wizard, element->icon), controller,
	                                element->overlayTemplate.c_str (), mask);
}

// "dragpad": the pad of its "source" and "target" kinds over the bound
// value, lit in "color" (the named colour 15 when that does not read) inside
// its "margins".
UView* makeDragPadView (UIWizard&, FViewNode* node, IController*, UValue* value, const URect& rect)
{
	auto* element = static_cast<FDragPadNode*> (node);
	UColor color (15);
	if (UColor read; parseSkinColor (element->color.c_str (), read))
		color = read;
	const int32* m = element->margins;
	return new UDragPad (rect, value, element->source.c_str (), element->target.c_str (), element->style,
	                     color.getARGB (), URect (m[0], m[1], m[2], m[3]));
}

// "windowcomposerview": the composition of the skin's "windowcomposer"
// resource named as the element is (no view without one), through a
// composer controller over the builder's controller; the view holds the
// controller, which holds the description.
UView* makeWindowComposerView (UIWizard& wizard, FViewNode* node, IController* controller, UValue*, const URect& rect)
{
	auto description =
	    IPtr<UWindowComposerDescription>::adopt (UWindowComposerDescription::find (wizard.getDescription (), node->name.c_str ()));
	if (!description)
		return nullptr;
	auto composer = IPtr<UWindowComposerController>::adopt (new UWindowComposerController (description.get (), controller));
	return new UWindowComposerView (rect, composer.get ());
}

const bool scrollBarStepRegistered = registerSkinViewConstructor (kTagScrollbar, makeScrollBarView);
const bool bitmapTextStepRegistered = registerSkinViewConstructor (kTagBitmaptext, makeBitmapTextView);
const bool bitmapScaleStepRegistered = registerSkinViewConstructor (kTagBitmapscale, makeBitmapScaleView);
const bool bitmapDisplayStepRegistered = registerSkinViewConstructor (kTagBitmapdisplay, makeBitmapDisplayView);
const bool bitmapTextSwitchStepRegistered = registerSkinViewConstructor (kTagBitmaptextswitch, makeBitmapTextSwitchView);
const bool renderStepRegistered = registerSkinViewConstructor (kTagRender, makeRenderView);
const bool matrixStepRegistered = registerSkinViewConstructor (kTagMatrix, makeMatrixView);
const bool popupOverlayGadgetStepRegistered = registerSkinViewConstructor (kTagPopupoverlaygadget, makePopupOverlayGadgetView);
const bool dragPadStepRegistered = registerSkinViewConstructor (kTagDragpad, makeDragPadView);
const bool windowComposerStepRegistered = registerSkinViewConstructor (kTagWindowcomposerview, makeWindowComposerView);

} // namespace
