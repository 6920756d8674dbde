// Test support of the time editors: a stand-in for the transport the time
// scales read (its display-format value is a plain integer value whose
// changes the scales hear), installed for the scope's life, and a time edit
// controller that records the zoom requests it gets. Main thread.
#pragma once

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimeview.h"
#include "ui/values/uintvalue.h"

#include <vector>

namespace timeedittest
{

/** The transport as the scales see it. The format value's number is the
 * display type; changing it through setFormat tells its dependents. */
class StubTransport : public ITimeScaleTransport
{
public:
	IPtr<UIntValue> format = IPtr<UIntValue>::adopt (new UIntValue (0, 16));
	TTime origin;
	double sampleRate = 44100.;
	int32 frameRateType = TTimeDomain::kFrames25;
	bool offerFormat = true;

	StubTransport ()
	{
		format->setValue (TTimeDomain::kSeconds);
		format->setImmediateChanges (true);
	}
	/** A new format, announced at once (a change only). */
	void setFormat (int32 type) { format->setValue (type); }

	UValue* getFormatValue () override { return offerFormat ? format.get () : nullptr; }
	int32 getFormatType () override { return format->getValue (); }
	TTime getDisplayOrigin () override { return origin; }
	double getSampleRate () override { return sampleRate; }
	int32 getFrameRateType () override { return frameRateType; }
	CmObject* getTransport () override { return nullptr; }
};

/** Installs a stub transport and an update handler for its life; puts the
 * previous source, the global-format flag and the time views' settings
 * back. */
struct TransportScope
{
	StubTransport transport;
	IPtr<UpdateHandler> own;
	ITimeScaleTransport* previous = nullptr;
	bool followed = PTimeScale::isFollowingGlobalDisplayFormat ();

	TransportScope ()
	{
		if (!UpdateHandler::current ())
			own = IPtr<UpdateHandler>::adopt (new UpdateHandler);
		previous = PTimeScale::setTransportSource (&transport);
	}
	~TransportScope ()
	{
		PTimeScale::setTransportSource (previous);
		PTimeScale::setFollowGlobalDisplayFormat (followed);
		PTimeView::resetSettings ();
	}
	void flush () { UpdateHandler::instance ()->flushDeferred (nullptr); }
};

/** A time edit controller that records the zoom requests of its scale and
 * its zoom gestures. */
class RecordingController : public PTimeEditController
{
public:
	struct Zoom
	{
		bool notify;
		int32 hookFlag;
		double unitsPerPixel;
	};
	std::vector<Zoom> zooms;
	std::vector<bool> gestures;
	bool recordOnly = true;

	bool zoomTo (bool notify, int32 hookFlag, double unitsPerPixel) override
	{
		zooms.push_back ({notify, hookFlag, unitsPerPixel});
		return recordOnly ? true : PTimeEditController::zoomTo (notify, hookFlag, unitsPerPixel);
	}
	void setZooming (bool on) override
	{
		gestures.push_back (on);
		PTimeEditController::setZooming (on);
	}
};

} // namespace timeedittest
