/*
 * Fetches theme colours and runs a modal GTK colour chooser, passing both results through
 * NativeColor into the framework's UColor; neither path touches GTK unless DesktopPlatform reports
 * a desktop.
 */
#include "platform/linux/desktop/nativecolors.h"

#include "platform/linux/desktop/common/nativecolor.h"
#include "platform/linux/desktop/desktopplatform.h"
#include "ui/graphics/ucolor.h"

#include <gtk/gtk.h>

namespace DesktopColors {

namespace {

bool lookUp (const char* name, GdkRGBA& rgba)
{
	// Must precede the probe: that window is created once, on the first call to get past this
	// test, and is kept unshown for later lookups.
	if (!DesktopPlatform::isDesktop ())
		return false;
	// The style of a plain window: the theme's colours.
	static GtkWidget* probe = gtk_window_new (GTK_WINDOW_TOPLEVEL);
	GtkStyleContext* style = gtk_widget_get_style_context (probe);
	return gtk_style_context_lookup_color (style, name, &rgba);
}

} // namespace

void getSystemColor (UColor& color, int32 index)
{
	// Stays opaque black when the fallback lookup fails too.
	GdkRGBA rgba{0, 0, 0, 1};
	if (!lookUp (NativeColors::systemColorName (index), rgba))
		lookUp ("theme_text_color", rgba);
	NativeColor native{rgba.red, rgba.green, rgba.blue, NativeColors::systemColorKeepsAlpha (index) ? rgba.alpha : 1.0};
	NativeColors::colorFromNative (native, color);
}

bool runColorPanel (UColor& color)
{
	if (!DesktopPlatform::isDesktop ())
		return false;
	GtkWidget* dialog = gtk_color_chooser_dialog_new ("", nullptr);
	gtk_color_chooser_set_use_alpha (GTK_COLOR_CHOOSER (dialog), TRUE);
	NativeColor start = NativeColors::colorToNative (color);
	GdkRGBA rgba{start.red, start.green, start.blue, start.alpha};
	gtk_color_chooser_set_rgba (GTK_COLOR_CHOOSER (dialog), &rgba);
	gint response = gtk_dialog_run (GTK_DIALOG (dialog));
	bool chosen = false;
	// Cancelling or closing the dialog gives another response, so color is left as it was.
	if (response == GTK_RESPONSE_OK)
	{
		gtk_color_chooser_get_rgba (GTK_COLOR_CHOOSER (dialog), &rgba);
		chosen = NativeColors::colorFromNative (NativeColor{rgba.red, rgba.green, rgba.blue, rgba.alpha}, color);
	}
	// gtk_dialog_run does not destroy the dialog, so both outcomes have to come through here.
	gtk_widget_destroy (dialog);
	return chosen;
}

} // namespace DesktopColors
