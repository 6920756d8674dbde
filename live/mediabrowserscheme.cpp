#include "live/mediabrowserscheme.h"

#include "core/fmessage.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"

#include <utility>

DEFINE_FCLASS (MediaBrowserScheme, &PSequencerDialogScheme::metaClass, 1);

namespace
{

struct BrowserMetric
{
	int32 index;
	const char8* define;
	int32 value;
};

constexpr BrowserMetric kMetrics[] = {
    {1, "mb.scheme.button.height", 20},       {6, "mb.scheme.scrollbars.width", 8},
    {7, "mb.scheme.row.height", 16},          {16, "mb.scheme.col.header.spacing", 0},
    {20, "mb.scheme.dlg.btn.inset.h", 10},    {21, "mb.scheme.dlg.btn.inset.v", 10},
    {22, "mb.scheme.dlg.btn.spacing", 10},    {23, "mb.scheme.dlg.btn.sizer.inset", 10},
};

MediaBrowserScheme* theScheme = nullptr;

} // namespace

MediaBrowserScheme::MediaBrowserScheme (UScheme* parent) : PSequencerDialogScheme (parent)
{
	registerScheme ("mediabrowser", this);
}

MediaBrowserScheme* MediaBrowserScheme::instance ()
{
	if (!theScheme)
	{
		UScheme* parent = PSequencerDialogScheme2::instance ();
		if (!parent)
			parent = UScheme::getDialog ();
		theScheme = new MediaBrowserScheme (parent);
	}
	return theScheme;
}

void MediaBrowserScheme::releaseInstance ()
{
	if (theScheme)
		std::exchange (theScheme, nullptr)->release ();
}

int32 MediaBrowserScheme::getSize (int32 index)
{
	for (const BrowserMetric& metric : kMetrics)
		if (metric.index == index)
		{
			int32 value = metric.value;
			if (UIDescription* description = UIWizard::instance ().getDescription ())
				description->getDefine (metric.define, value);
			return value;
		}
	return PSequencerDialogScheme::getSize (index);
}

int32 MediaBrowserScheme::handleMessage (FMessage* message)
{
	return message && message->hasId ("styleDialogButtonsOnContent") ? 1 : 0;
}

Rect MediaBrowserScheme::checkBoxOf (const Rect& rect, int32 size)
{
	const int32 left = rect.left + (rect.getWidth () - size) / 2;
	const int32 top = rect.top + (rect.getHeight () - size) / 2;
	return Rect (left, top, left + size, top + size);
}
