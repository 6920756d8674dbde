#include "editors/transport/tlocatemarkervalue.h"

#include "core/wideliteralcache.h"
#include "editors/transport/transportdevice.h"
#include "model/tempo/mmarkertrack.h"
#include "ui/menus/umenu.h"

#include <string>

DEFINE_UVALUE_CLASS (TLocacteMarkerValue, &UMenuValue::metaClass, 0);

TLocacteMarkerValue::TLocacteMarkerValue () : UMenuValue (nullptr, UMenuValue::kTagMode) {}

String markerMenuTitle (MMarkerEvent& marker)
{
	String title (marker.getNodeName ());
	if (!title.isEmpty ())
		return title;
	// The number takes the place of "%d" in the translated text; the
	// translation is never used as a format.
	std::u16string text (getTranslatedLiteral ("Marker %d"));
	const std::string digits = std::to_string (marker.getId ());
	const std::u16string number (digits.begin (), digits.end ());
	if (const size_t at = text.find (u"%d"); at != std::u16string::npos)
		text.replace (at, 2, number);
	else
		text.append (u" ").append (number);
	title.assign (text.c_str ());
	return title;
}

void TLocacteMarkerValue::buildMenu (IMarkerTrack* markers)
{
	setValue (-1); // no item chosen
	menu->removeAll ();
	// Only a marker track of the model lists its markers; position markers
	// only (cycle markers answer "range"), in the track's order.
	auto* track = dynamic_cast<MMarkerTrackEvent*> (markers);
	for (int32 i = 0; track && i < track->countMarkers (); i++)
	{
		MMarkerEvent* marker = track->markerAt (i);
		if (!marker || marker->isKind ("range"))
			continue;
		menu->appendItem (markerMenuTitle (*marker).text16 (), marker->getId (), nullptr);
	}
	updateRange ();
}

void TLocacteMarkerValue::beforePopup ()
{
	TransportDevice* device = TransportDevice::instance ();
	buildMenu (device ? device->getMarkerProvider () : nullptr);
	UMenuValue::beforePopup ();
}
