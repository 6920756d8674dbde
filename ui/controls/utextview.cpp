#include "ui/controls/utextview.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/controls/ucontrol.h"
#include "ui/dnd/idatasource.h"
#include "ui/dnd/uclipboard.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uformatstring.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/utextshortening.h"
#include "ui/menus/umenu.h"
#include "ui/skins/controlnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/texteditor/utexteditorview.h"
#include "values/uvalue.h"

#include <algorithm>

DEFINE_FCLASS (UTextView, &UView::metaClass, 1);

namespace
{

constexpr int32 kTextViewCopyTag = 1;
constexpr int32 kTextViewLayoutWidth = 100000;
constexpr int32 kTextViewAlignmentMask = 0xFF;

} // namespace

UTextView::UTextView () = default;

UTextView::UTextView (const URect& size, const char16* text, int32 flags, UValue* given, int32 maxWidth)
: UView (size, text), flags (flags), minWidth (size.getWidth ()), minHeight (size.getHeight ()), maxWidth (maxWidth)
{
	if (UScheme* scheme = getScheme ())
		font = scheme->getFont (UScheme::findFontIndex ("label"));
	if (given)
	{
		holdValue (given);
		String shown;
		value->toString (shown);
		UView::setName (shown.text16 ());
	}
	if ((flags & kAutoSize) != 0)
		sizeToContent ();
}

UTextView::UTextView (const UTextView& other)
: UView (other), flags (other.flags), font (other.font), minWidth (other.minWidth), minHeight (other.minHeight),
  maxWidth (other.maxWidth)
{
	if (other.value)
		holdValue (other.value);
}

UTextView::~UTextView ()
{
	UControl::letGoOfValue (value, this, false);
}

void UTextView::holdValue (UValue* newValue)
{
	newValue->addRef ();
	newValue->addDependent (this);
	value = newValue;
}

void UTextView::setFont (const UFont& newFont)
{
	font = newFont;
	if ((flags & kAutoSize) != 0)
		sizeToContent ();
}

void UTextView::setName (const char16* text)
{
	if (getName ().compare (ConstString (text ? text : u"")) == 0)
		return;
	UView::setName (text);
	invalidate ();
}

void UTextView::updateFrom (CmObject* sender, int32 message)
{
	if (!value || sender != static_cast<CmObject*> (value))
		return;
	if (message == kDestroyed)
	{
		UControl::letGoOfValue (value, this, true);
		return;
	}
	if (message == 1)
	{
		String shown;
		value->toString (shown);
		setName (shown.text16 ());
	}
}

int32 UTextView::handleMessage (FMessage* message)
{
	if (!message || (flags & kEdit) == 0)
		return 0;
	if (message->hasId ("ContextMenu"))
		if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
		{
			menu->appendItem (getTranslatedLiteral ("Copy"), kTextViewCopyTag, this);
			return 2;
		}
	// The copy item asks before the menu shows it: it can be chosen.
	if (message->hasId ("MenuCanSelect") && message->getInt ("Tag") == kTextViewCopyTag)
		return 1;
	if (message->hasId ("MenuSelect") && message->getInt ("Tag") == kTextViewCopyTag)
	{
		if (IDataPackage* package = UClipboard::newDataPackage ())
		{
			package->setText (getName ());
			UClipboard::setData (package);
		}
		return 1;
	}
	return 0;
}

void UTextView::draw (const URect& area)
{
	UDrawPort port (this);
	port.setFont (font);
	const URect layout (0, 0, getWidth (), getHeight ());
	String text (getName ());
	text.toWideString ();
	if ((flags & kFitString) != 0)
		shortenText (port, text, layout, kShortenByWidth);
	drawFormattedText (port, text.text16 () ? text.text16 () : u"", layout, font, flags & kTextViewAlignmentMask);
}

bool UTextView::onMouseDown (const UPoint& where)
{
	if ((flags & kEdit) == 0)
		return UView::onMouseDown (where);
	auto keep = sharePtr (this);
	auto dialog = adoptPtr (
	    new UTextEditorDialog (URect (0, 0, getWidth (), getHeight ()), getTranslatedLiteral ("Edit"), 0));
	dialog->setFont (font);
	String text (getName ());
	text.toWideString ();
	dialog->setText (text.text16 ());
	dialog->runModal ();
	if (!dialog->isCancelled ())
	{
		String edited (dialog->getText ());
		edited.toWideString ();
		setName (edited.text16 ());
	}
	return true;
}

void UTextView::measure (int32 wrapWidth, int32& width, int32& height) const
{
	String text (getName ());
	text.toWideString ();
	UFormatString layout (text.text16 () ? text.text16 () : u"", URect (0, 0, wrapWidth, 10), font);
	width = layout.getMaxLineWidth ();
	height = layout.countLines () * layout.getLineHeight ();
}

void UTextView::applyFrame (const URect& next)
{
	if (next == getFrame ())
		return;
	if (UView* parent = getParent ())
		parent->setChildFrame (this, next, isVisible ());
	else
		setFrame (next, false);
}

void UTextView::sizeToContent ()
{
	int32 w = 0, h = 0;
	measure (kTextViewLayoutWidth, w, h);
	if (maxWidth > 0 && maxWidth < w)
		measure (maxWidth, w, h);
	w = std::max (w, minWidth);
	h = std::max (h, minHeight);
	const URect& frame = getFrame ();
	applyFrame (URect (frame.left, frame.top, frame.left + w, frame.top + h));
}

void UTextView::clientSizeChanged (const URect& oldClient)
{
	UView::clientSizeChanged (oldClient);
	const bool widthChanged = oldClient.getWidth () != getWidth ();
	if ((flags & kAutoSize) == 0)
	{
		if ((!getName ().isEmpty () && widthChanged) ||
		    (oldClient.getHeight () != getHeight () && (flags & kBottom) != 0))
			invalidate ();
		return;
	}
	if (!widthChanged)
		return;
	int32 w = 0, h = 0;
	measure (getWidth (), w, h);
	const URect& frame = getFrame ();
	applyFrame (URect (frame.left, frame.top, frame.right, frame.top + std::max (h, minHeight)));
}

//--- The skin's "textview" -----------------------------------------------------

namespace
{

// The element's title as the text, its alignment and style word, its
// maximum width, the value bound to it and the enclosing font.
UView* makeTextViewView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FTextViewNode*> (node);
	String title (element->title.c_str ());
	title.toWideString ();
	auto* view = new UTextView (rect, title.text16 (), (int32)element->style, value, element->maxWidth);
	UFont font;
	if (UIDescription::findEnclosingFont (element, font))
		view->setFont (font);
	return view;
}

const bool textViewRegistered = registerSkinViewConstructor (kTagTextview, makeTextViewView);

} // namespace
