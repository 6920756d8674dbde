/*
 * Converts text, offsets and fonts between the framework's forms and those GTK takes. The text
 * conversions go through String with code page 65001 (UTF-8) and turn null into an empty text. The
 * two offset functions walk the text from its start, counting a surrogate pair as one character. A
 * font becomes a string of CSS declarations, which addStyle can attach to a single widget.
 */
#include "platform/linux/desktop/desktoptext.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "platform/graphics/igraphics.h"
#include "ui/graphics/ufont.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

namespace DesktopText {

std::u16string utf16 (const char* text)
{
	String s;
	s.assign (text ? text : "");
	s.toWideString (65001);
	return s.text16 () ? std::u16string (s.text16 ()) : std::u16string ();
}

std::string utf8 (const ConstString& text)
{
	String s (text);
	s.toMultiByte (65001);
	return s.text8 () ? std::string (s.text8 ()) : std::string ();
}

std::string utf8 (const char16* text)
{
	return utf8 (ConstString (text ? text : u""));
}

// In "a", a surrogate pair, "b", offset 3 is character 2. Offset 2, inside the pair, also gives 2:
// a split pair counts whole.
int32 charsOfUnits (const std::u16string& text, int32 units)
{
	int32 chars = 0;
	for (int32 i = 0; i < units && i < (int32)text.size (); i++, chars++)
		if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < (int32)text.size ())
			i++;
	return chars;
}

// Character 2 of the same text is offset 3. A count past the end stops at the text's length, a
// negative one gives 0.
int32 unitsOfChars (const std::u16string& text, int32 chars)
{
	int32 i = 0;
	for (int32 c = 0; c < chars && i < (int32)text.size (); c++, i++)
		if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < (int32)text.size ())
			i++;
	return i;
}

std::string fontDeclarations (const UFont& font)
{
	std::string family = "Sans";
	int32 weight = (font.getStyle () & UFont::kBold) ? 700 : 400;
	bool italic = (font.getStyle () & (UFont::kItalic | 0x4)) != 0;
	if (Graphics::IFontFace* face = font.getPlatformFont ())
	{
		void* native = nullptr;
		if (face->queryInterface (Graphics::ICoreTextFont::iid, &native) == kResultOk)
		{
			// queryInterface handed over a reference; adopt takes it without adding another.
			auto coreText = IPtr<Graphics::ICoreTextFont>::adopt (static_cast<Graphics::ICoreTextFont*> (native));
			if (PangoFontDescription* d = coreText->getNativeFont ())
			{
				if (const char* name = pango_font_description_get_family (d))
					family = name;
				// The heavier wins: a bold style stays 700 even when the face says 400.
				weight = std::max (weight, (int32)pango_font_description_get_weight (d));
				italic = italic || pango_font_description_get_style (d) != PANGO_STYLE_NORMAL;
			}
		}
	}
	// Quotes and backslashes are dropped, as either could end or alter the quoted CSS name.
	std::string quoted;
	for (char c : family)
		if (c != '"' && c != '\\')
			quoted += c;
	// Without the font's contextual alternates, as the drawn text has them
	// (Graphics::applyTextFeatures): a field shows "9x4" as typed. GTK takes
	// the value as one Pango feature string ("calt" 0 is refused whole).
	char css[360];
	std::snprintf (css, sizeof css,
	               "font-family: \"%s\"; font-size: %dpx; font-weight: %d; font-style: %s; "
	               "font-feature-settings: \"calt=0\";",
	               quoted.c_str (), std::max (font.getSize (), 1), weight, italic ? "italic" : "normal");
	return css;
}

void addStyle (GtkWidget* widget, const std::string& css)
{
	GtkCssProvider* provider = gtk_css_provider_new ();
	gtk_css_provider_load_from_data (provider, css.c_str (), -1, nullptr);
	// The style context keeps its own reference. Each call adds a further provider and replaces
	// none; it styles this widget, not its children.
	gtk_style_context_add_provider (gtk_widget_get_style_context (widget), GTK_STYLE_PROVIDER (provider),
	                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
	g_object_unref (provider);
}

} // namespace DesktopText
