// ULinkView: a view that stands for a web or mail address. A click hands
// the link to the process-wide browser service as a posted "openURL" (or
// "mailTo" without its "mailto:" prefix for a mail link); the mouse shows
// the "pointhand" cursor over it. A text link (createTextLink) shows its
// text underlined in the scheme's link colour (35), sized to the text
// ("%url" shows the address itself); a plain link view draws nothing and
// only catches clicks. The link is also the tooltip.
//
// The label the text link would keep as a subview is the view's own
// drawing here (the label class is not part of this framework yet).
//
// Main thread only.
#pragma once

#include "ui/graphics/ufont.h"
#include "ui/views/uview.h"

class ULinkView : public UView
{
public:
	DECLARE_CMCLASS (ULinkView, UView)

	ULinkView () = default;
	ULinkView (const URect& frame, const char16* link);
	ULinkView (const ULinkView& other) = default;

	/** A link view at the frame's place showing the text, sized to it. */
	static ULinkView* createTextLink (const URect& frame, const char16* text, const char16* link);

	const String& getLink () const { return link; }
	/** Stores the address and makes it the tooltip. */
	void setAddress (const char16* text);
	/** The text a text link shows (sized to it); nothing for a plain link
	 * view, which shows no text. */
	void setText (const char16* text);
	bool isTextLink () const { return textLink; }

	void draw (const URect& area) override;
	/** Posts the link to the browser service; the base without one or
	 * without link. */
	bool onMouseDown (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;

private:
	String link;
	bool textLink = false;
	UFont font;
};
