/*
 * Shows an address as a clickable area and turns a click into a message posted to the browser
 * object. The constructor and setAddress write address and tooltip together, so the two stay
 * equal. createTextLink prepares the flag and font first and calls setText last, because setText
 * measures with that font; draw later reads the same name and font.
 */
#include "ui/views/ulinkview.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "ui/app/uhtmlbrowser.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"

DEFINE_FCLASS (ULinkView, &UView::metaClass, 1);

namespace
{
constexpr int32 kLinkColor = 35;
constexpr const char16 kMailPrefix[] = u"mailto:";
} // namespace

ULinkView::ULinkView (const URect& frame, const char16* linkText) : UView (frame), link (linkText ? linkText : u"")
{
	setTooltip (link.text16 ());
}

ULinkView* ULinkView::createTextLink (const URect& frame, const char16* text, const char16* link)
{
	auto* view = new ULinkView (frame, link);
	// Must be set before setText, which returns at once without this flag.
	view->textLink = true;
	UScheme* scheme = view->getScheme ();
	if (scheme)
		view->font = scheme->getFont (1);
	view->font.setStyle (UFont::kUnderline);
	if (scheme)
		view->font.setColor (scheme->getColor (kLinkColor));
	view->setText (text);
	return view;
}

void ULinkView::setAddress (const char16* text)
{
	link.assign (text ? text : u"");
	setTooltip (link.text16 ());
}

void ULinkView::setText (const char16* text)
{
	if (!textLink)
		return;
	String shown (text ? text : u"");
	// The address is copied at this moment: a later setAddress changes link and tooltip but leaves
	// the shown text and the frame as they were.
	if (shown.compare (ConstString (u"%url")) == 0)
		shown = link;
	setName (shown.text16 ());
	// Sized to the text, as a label would be.
	URect bounds;
	UFont::getStringBounds (font, shown.text16 (), bounds);
	const URect& frame = getFrame ();
	setFrame (URect (frame.left, frame.top, frame.left + bounds.getWidth (), frame.top + bounds.getHeight ()), true);
}

void ULinkView::draw (const URect& area)
{
	if (textLink && !name.isEmpty ())
	{
		UDrawPort port (this);
		port.setFont (font);
		port.drawString (name.text16 (), URect (0, 0, getWidth (), getHeight ()), kTextLeft, 0);
	}
	UView::draw (area);
}

bool ULinkView::onMouseDown (const UPoint& where)
{
	GHTMLBrowser* browser = GHTMLBrowser::getInstance ();
	FMessenger* messenger = FMessenger::instance ();
	if (!browser || !messenger || link.isEmpty ())
		return UView::onMouseDown (where);
	const ConstString prefix (kMailPrefix);
	FMessage* message = nullptr;
	if (link.startsWith (prefix))
	{
		message = new FMessage ("mailTo");
		message->setText ("address", link.text16 () + 7);
	}
	else
	{
		message = new FMessage ("openURL");
		message->setText ("address", link.text16 ());
	}
	messenger->post (static_cast<CmObject*> (browser), message);
	return true;
}

bool ULinkView::onMouseEnter (const UPoint&)
{
	setCursorByName ("pointhand");
	return true;
}

bool ULinkView::onMouseLeave (const UPoint&)
{
	restoreCursor ();
	return true;
}
