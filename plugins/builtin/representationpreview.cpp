// The preview of a remote representation: ordinary views and controls built
// from the model so the user can check pages, cells and layers before a
// remote uses them. Layers become 120 x 100 panels (title, control, value),
// cells stack their layers in a multi-pane, pages line their cells up in a
// row, and the representation stacks its pages in a scroll view. Main
// thread; the views belong to the view tree they are put in.
#include "plugins/builtin/remoterepresentation.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/controls/uknob.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uslider.h"
#include "ui/controls/uswitch.h"
#include "ui/controls/utextedit.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "ui/views/umultipane.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/uscrollview.h"

#include <algorithm>

namespace {

constexpr int32 kReprLayerWidth = 120;
constexpr int32 kReprLayerHeight = 100;

/** The control area made smaller by the inset on each side. */
URect reprInset (const URect& area, int32 x, int32 y)
{
	return URect (area.left + x, area.top + y, area.right - x, area.bottom - y);
}

UBitmap* reprSkinBitmap (const char8* name)
{
	UIDescription* skin = UIWizard::current ().getDescription ();
	return skin ? skin->getBitmap (name) : nullptr;
}

} // namespace

UView* RepresentationLayer::createView ()
{
	auto* panel = new UView (URect (0, 0, kReprLayerWidth, kReprLayerHeight));
	panel->setName (String (FNode::getName ()).text16 ());

	// The title: the title display's names ("first/second"), else the
	// parameter's title.
	String title;
	if (titleDisplay && titleDisplay->countNames () > 0)
	{
		title = titleDisplay->nameAt (0);
		if (titleDisplay->countNames () > 1 && titleDisplay->nameAt (1).length () > 0)
		{
			title.append (u"/");
			title.append (titleDisplay->nameAt (1).text16 ());
		}
	}
	else if (!titleDisplay)
		getParameterTitle (parameterId, title);
	if (title.length () > 0)
		panel->addView (new ULabel (URect (0, 0, kReprLayerWidth, 20), title.text16 (), 0, 0));

	const URect area (0, 20, kReprLayerWidth, 80);
	UValue* value = getParameterValue (parameterId);
	UView* control = nullptr;
	String tooltip;
	switch (type)
	{
		case kKnob:
		case kPressedKnob:
		case kFader:
			control = new UKnob (reprInset (area, 20, 20), 0, value);
			tooltip = type == kKnob ? u"Knob" : type == kPressedKnob ? u"PressedKnob" : u"Fader";
			break;
		case kSwitchKnob:
		case kSwitch:
		{
			const String style = getTextAttribute ("switchStyle");
			const bool push = style.find (0, "push") >= 0;
			UBitmap* bitmap = reprSkinBitmap (push ? "bmSmallButton" : "bmOnOffButtonSmall");
			control = new USwitch (reprInset (area, 25, 25), value, bitmap, push ? 0 : 1);
			if (style.length () > 0)
			{
				tooltip = style;
				tooltip.append (u" - ");
			}
			tooltip.append (type == kSwitch ? u"Switch" : u"SwitchKnob");
			break;
		}
		case kLed:
			control = new USlider (reprInset (area, 30, 2), 1026, value);
			tooltip = getTextAttribute ("ledStyle");
			break;
		case kLink:
		{
			String text;
			if (linkedPage)
			{
				text.assign (u"Linked to ");
				text.append (linkedPage->getTitle ().text16 ());
			}
			else
				text.assign (u"Link Not Found!");
			panel->addView (new ULabel (area, text.text16 (), 0, 0));
			break;
		}
		default: break; // a display shows no control
	}
	if (control)
	{
		const String function = getTextAttribute ("function");
		if (function.length () > 0)
		{
			tooltip.append (u" - ");
			tooltip.append (function.text16 ());
		}
		control->setTooltip (tooltip.text16 ());
		panel->addView (control);
	}

	// The value: the value display's first name, else an edit of the
	// display's own parameter (or the layer's).
	const URect field (0, 80, kReprLayerWidth, kReprLayerHeight);
	if (valueDisplay && valueDisplay->countNames () > 0)
		panel->addView (new ULabel (field, valueDisplay->nameAt (0).text16 (), 0, 0));
	else
	{
		UValue* shown = valueDisplay ? getParameterValue (valueDisplay->getParameterId ()) : value;
		panel->addView (new UTextEdit (field, 1, shown, nullptr));
	}
	return panel;
}

UView* RepresentationCell::createView ()
{
	const URect frame (0, 0, 120, 130);
	bool hasLayer = false;
	for (int32 i = 0; i < countChildNodes () && !hasLayer; i++)
		hasLayer = FCast<RepresentationLayer> (getChildNode (i)) != nullptr;
	if (!hasLayer)
	{
		auto* empty = new UView (frame);
		empty->setName (u"Empty");
		empty->addView (new ULabel (frame, u"Empty", 0, 0));
		return empty;
	}
	auto* panes = new UMultiPane (frame, 1);
	for (int32 i = 0; i < countChildNodes (); i++)
		if (auto* layer = FCast<RepresentationLayer> (getChildNode (i)))
			if (UView* panel = layer->createView ())
				panes->addView (panel); // takes the reference and arranges its panes
	return panes;
}

UView* RepresentationPage::createView ()
{
	bool hasCell = false;
	for (int32 i = 0; i < countChildNodes () && !hasCell; i++)
		hasCell = FCast<RepresentationCell> (getChildNode (i)) != nullptr;
	if (!hasCell)
		return nullptr;
	const URect frame (0, 0, 120, 100);
	auto* row = new URowColumn (frame, 1);
	row->addView (new ULabel (frame, String (FNode::getName ()).text16 (), 0, 0));
	for (int32 i = 0; i < countChildNodes (); i++)
		if (auto* cell = FCast<RepresentationCell> (getChildNode (i)))
			if (UView* view = cell->createView ())
				row->addView (view);
	row->layout ();
	return row;
}

UView* RepresentationRootBase::createView ()
{
	auto column = adoptPtr (new URowColumn (URect (0, 0, 10, 10), UViewLayouter::kVertical));
	int32 widest = 0, lowest = 1000;
	bool any = false;
	for (int32 i = 0; i < countChildNodes (); i++)
		if (auto* page = FCast<RepresentationPage> (getChildNode (i)))
			if (UView* view = page->createView ())
			{
				widest = std::max (widest, view->getFrame ().getWidth ());
				lowest = std::min (lowest, view->getFrame ().getHeight ());
				column->addView (view);
				any = true;
			}
	if (!any)
		return nullptr;
	column->layout ();
	UDelegatingScheme* scheme = UDelegatingScheme::current ();
	const int32 bar = scheme ? scheme->getSize (6) : 0;
	// The scroll view takes the column's reference over.
	auto* scroll = new UScrollView (URect (0, 0, bar + widest, 4 * lowest), 2 | 16, column.detach (), 0);
	scroll->setScrollStep (0, lowest);
	return scroll;
}

UWindow* RepresentationRoot::showPreview ()
{
	auto* base = new UBaseView (URect (0, 0, 150, 150), 0x821F0, getTitle ().text16 ());
	if (UView* view = createView ())
	{
		URect frame (view->getFrame ());
		frame.moveTo (Point (5, 5));
		view->setFrame (frame, false);
		base->addView (view);
	}
	UWindow* window = base->setWindowType (UBaseView::kRemembered, true, true);
	base->release (); // an open window holds its view
	return window;
}
