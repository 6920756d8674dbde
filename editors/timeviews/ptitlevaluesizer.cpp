/*
 * Fits a control's width to a title and a value text, both measured in the current scheme's fonts.
 * The constructor, a change of the value and a change of language all go through updateSize, so
 * each fit starts from the current texts. widthFor does the arithmetic from its arguments alone;
 * the expand-only rule and the cap are applied afterwards against the live frame. The startup hook
 * registers create, through which skins build the control.
 */
#include "editors/timeviews/ptitlevaluesizer.h"

#include "core/onetimeprocedure.h"
#include "editors/timeviews/pstatuslineitem.h"
#include "ui/controllers/icontroller.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"

#include <algorithm>
#include <string>

DEFINE_FCLASS (PTitleValueSizer, &UControl::metaClass, 0);

namespace {

int32 sizerSkinSize (const char8* name)
{
	return PStatusLineItem::skinSize (name);
}

} // namespace

UFont PTitleValueSizer::schemeFont (int32 index)
{
	UScheme* scheme = UScheme::getCurrent ();
	return scheme ? scheme->getFont (index) : UFont ();
}

// The width of the rectangle is kept as the floor for every later fit, so a skin sets the minimum
// simply by the size it gives the control.
PTitleValueSizer::PTitleValueSizer (const URect& rect, const char16* title, UValue* value, UView* child, uint32 style)
: UControl (rect, title, value, style), minimumWidth (rect.getWidth ())
{
	if (child)
	{
		if (style & kVertical)
		{
			const URect& own = child->getFrame ();
			const int32 top = sizerSkinSize ("infoview.top.h");
			child->setFrame (URect (0, top, own.getWidth (), top + own.getHeight ()), false);
			child->setSizeMode (0x800);
		}
		else
		{
			const URect& own = child->getFrame ();
			const int32 left = getWidth () - own.getWidth () - sizerSkinSize ("statusview.item.margin.x");
			child->setFrame (URect (left, 0, left + own.getWidth (), own.getHeight ()), false);
			child->setSizeMode (0x600);
		}
		addView (child);
	}
	// Comes after addView because updateSize reaches the value's view through getFirstChild.
	updateSize ();
}

PTitleValueSizer::PTitleValueSizer (const PTitleValueSizer& other)
: UControl (other), ILanguageDependent (other), minimumWidth (other.minimumWidth)
{
}

int32 PTitleValueSizer::widthFor (int32 titleWidth, int32 valueWidth, uint32 style, int32 minimum, int32 margin,
                                  int32 raster)
{
	// Side by side there is a margin before, between and after the texts; stacked, only the wider
	// text counts, with a margin on each side. With texts 5 and 6 and margin 4 that gives 23 or
	// 14.
	int32 width = (style & kVertical) ? std::max (titleWidth, valueWidth) + 2 * margin
	                                  : titleWidth + valueWidth + 3 * margin;
	width = std::max (width, minimum);
	// Rounds up after the minimum is applied, so the result may exceed it: 62 becomes 70 with
	// raster 10, while 30 stays. The test for a positive raster also keeps the modulo from
	// dividing by zero.
	if (!(style & kNoRaster) && raster > 0 && width % raster != 0)
		width += raster - width % raster;
	return width;
}

void PTitleValueSizer::updateSize ()
{
	// The control's name stays untranslated and only this copy is replaced, so a later language
	// change translates from the source text again. Without a translation the name itself is
	// measured.
	String title (getName ());
	title.toWideString ();
	if (UTranslator* translator = UTranslator::instance ())
		if (const char16* translated = translator->translate (title.text16 ()))
			title.assign (translated);
	String valueText;
	if (UValue* value = getValue ())
		value->toString (valueText);
	valueText.toWideString ();

	const int32 titleWidth = schemeFont (1).getStringWidth (title.text16 ());
	const int32 valueWidth = schemeFont ((getStyle () & kDataFont) ? 5 : 6).getStringWidth (valueText.text16 ());
	int32 width = widthFor (titleWidth, valueWidth, getStyle (), minimumWidth, sizerSkinSize ("titlevalue.item.margin.x"),
	                        sizerSkinSize ("titlevalue.item.raster"));
	URect frame = getFrame ();
	if ((getStyle () & kExpandOnly) && frame.getWidth () >= width)
		return;
	// The cap comes last and so wins over both the minimum and the raster.
	width = std::min (width, sizerSkinSize ("titlevalue.item.max.w"));
	if (frame.getWidth () != width)
	{
		// The left edge stays and the right one moves. Inside a parent the change goes through the
		// parent; a control not yet added to one sets its own frame.
		frame.right = frame.left + width;
		if (UView* parent = getParent ())
			parent->setChildFrame (this, frame, true);
		else
			setFrame (frame, false);
	}
	if (UView* child = getFirstChild ())
		child->setFrame (URect (0, 0, getWidth (), getHeight ()), false);
}

void PTitleValueSizer::updateFrom (CmObject* sender, int32 message)
{
	// The null check matters for a control without a value, where a null sender would otherwise
	// compare equal.
	if (message == 1 && sender && sender == static_cast<CmObject*> (getValue ()))
		updateSize ();
	UControl::updateFrom (sender, message);
}

uint32 PTitleValueSizer::styleOf (const char8* words)
{
	uint32 style = 0;
	const std::string text (words ? words : "");
	size_t at = 0;
	while (at < text.size ())
	{
		size_t end = text.find (' ', at);
		if (end == std::string::npos)
			end = text.size ();
		const std::string word = text.substr (at, end - at);
		// Unknown words add nothing, and neither does the empty word that two spaces in a row
		// produce.
		style |= word == "expand-only" ? kExpandOnly
		         : word == "no-raster" ? kNoRaster
		         : word == "vertical"  ? kVertical
		         : word == "data-font" ? kDataFont
		                               : 0u;
		at = end + 1;
	}
	return style;
}

UView* PTitleValueSizer::create (FControlNode* node, IController* controller)
{
	if (!node || !controller)
		return nullptr;
	const char8* custom = node->getAttribute ("customtemplate");
	if (!custom || !*custom)
		return nullptr;
	UValue* value = controller->findValue (node->name.c_str ());
	const char8* title = node->getAttribute ("title");
	const String titleText (title ? UIWizard::current ().substituteVariables (title) : "");
	UBaseView* view = UIWizard::current ().createTemplateView (custom, controller);
	if (!view)
		return nullptr;
	// Zeroed first, so the rectangle is defined even where the node fills nothing in.
	int32 r[4] = {};
	node->getRect (r);
	return new PTitleValueSizer (URect (r[0], r[1], r[2], r[3]), titleText.text16 (), value, view,
	                             styleOf (node->getAttribute ("style")));
}

ONE_TIME_STARTUP (registerTitleValueSizerHook, "PTitleValueSizer", 25)
{
	registerControlClass ("title-value-sizer", &PTitleValueSizer::create);
	return true;
}
