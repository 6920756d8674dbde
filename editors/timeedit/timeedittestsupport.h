// Test support of the time editors: a stand-in for the transport the time
// scales read (its display-format value is a plain integer value whose
// changes the scales hear), installed for the scope's life, and a time edit
// controller that records the zoom requests it gets; a stub of the
// transport device as the editors see it, and an editor over 1000 seconds
// with its ruler in an open headless window. Main thread.
#pragma once

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimescaleview.h"
#include "editors/timeedit/ptimeview.h"
#include "framework/actions/gaction.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "values/uintvalue.h"
#include "values/uscrollvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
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


inline TTime editSeconds (double seconds)
{
	return TTime (secondsDomain, seconds);
}

/** The transport device and the global transport as the editors see them. */
class StubDevice : public ITimeEditTransport
{
public:
	std::vector<ITransportDisplay*> displays;
	std::vector<ITransport*> listeners;
	TTime position = editSeconds (0.);
	bool running = false;
	bool playing = false;
	bool editMode = false;
	bool record = false;
	bool pending = false;
	bool cycleActive = false;
	bool cycleStarted = false; // the last setCycle's start flag
	int32 playState = 0;
	int32 displayFormat = TTimeDomain::kSeconds;
	double editorZoom = 0.;
	TTime left = editSeconds (0.), right = editSeconds (0.);
	std::vector<std::string> calls;
	IPtr<TTimeValue> leftValue = adoptPtr (new TTimeValue (secondsDomain));
	IPtr<TTimeValue> rightValue = adoptPtr (new TTimeValue (secondsDomain));
	IPtr<UIntValue> format = adoptPtr (new UIntValue (0, 2));
	ITimeEditTransport* previous = nullptr;

	StubDevice () { previous = ITimeEditTransport::install (this); }
	~StubDevice () override { ITimeEditTransport::install (previous); }

	void addDisplay (ITransportDisplay* display) override { displays.push_back (display); }
	void removeDisplay (ITransportDisplay* display) override { std::erase (displays, display); }
	TTime getPosition () override { return position; }
	bool isRunning () override { return running; }
	bool isPlaying () override { return playing; }
	bool isEditModeOn () override { return editMode; }
	bool isRecordEnabled () override { return record; }
	void tellPositionKept () override { calls.push_back ("kept"); }
	void setEditorZoom (double secondsPerPixel) override { editorZoom = secondsPerPixel; }
	void setCycle (const TTime& l, const TTime& r, bool start) override
	{
		cycleStarted = start;
		left = l;
		right = r;
		leftValue->setTime (l);
		rightValue->setTime (r);
		calls.push_back ("cycle " + std::to_string (l.seconds ()) + " " + std::to_string (r.seconds ()));
	}
	void locate (const TTime& time, int32 reason) override
	{
		position = time;
		calls.push_back ("locate " + std::to_string (time.seconds ()) + " " + std::to_string (reason));
	}
	void requestPosition (const TTime& time, bool) override { calls.push_back ("request"); }
	void start () override { calls.push_back ("start"); }
	void stop () override { calls.push_back ("stop"); }
	TTimeValue* getLocatorValue (int32 tag) override
	{
		return tag == 4030 ? leftValue.get () : tag == 4031 ? rightValue.get () : nullptr;
	}
	UValue* getFormatValue () override { return format.get (); }
	int32 getDisplayFormat () override { return displayFormat; }
	int32 getPlayState () override { return playState; }
	bool hasPendingState () override { return pending; }
	bool isCycleActive () override { return cycleActive; }
	TTime getLeftLocator () override { return left; }
	TTime getRightLocator () override { return right; }
	/** Whether the wait for the transport's commands is met (false: it ran
	 * out, the commands carried out later). */
	bool settles = true;
	bool waitForCommands () override { return settles; }
	void addListener (ITransport* listener) override { listeners.push_back (listener); }
	void removeListener (ITransport* listener) override { std::erase (listeners, listener); }
};

class Editor : public PTimeEditController
{
public:
	using PTimeEditController::PTimeEditController;
};

/** An editor over 0 to 1000 seconds in an open window: its ruler (1000
 * visible pixels) in a unit of its own. */
struct EditorRig
{
	uitest::HeadlessScope headless;
	UController controller{1};
	TransportScope scaleTransport;
	StubDevice device;
	IPtr<uitest::TestWindow> window = sharePtr (new uitest::TestWindow (URect (100, 100, 1200, 300), 0, u"Editor"));
	IPtr<Editor> editor = adoptPtr (new Editor);
	IPtr<PEditUnitController> unit = adoptPtr (new PEditUnitController);
	UView* rulerRow = nullptr;

	EditorRig ()
	{
		editor->getTimeScale ()->setEnd (editSeconds (1000.));
		editor->addUnitController (unit.get ());
		rulerRow = editor->createRuler (URect (0, 0, 1000 + 15, 20), 6);
		window->addView (rulerRow);
		unit->addView (editor->getRuler ());
		window->open ();
		window->redraw ();
	}
	~EditorRig ()
	{
		if (window->isOpen ())
			window->doClose ();
	}
	PTimeScale* scale () { return editor->getTimeScale (); }
	PTimeScaleView* ruler () { return editor->getRuler (); }
	int32 scroll () { return editor->getHorizontalScrollValue ()->getValue (); }
	int32 command (const char8* category, const char8* name, bool perform, int32 keyCode = 0)
	{
		auto action = adoptPtr (new GAction (category, name));
		if (keyCode)
			action->setKeyCommand (keyCode);
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return editor->handleMessage (message.get ());
	}
	/** The time at pixel x of the scale. */
	TTime timeAt (int32 x)
	{
		TTime time = editSeconds (0.);
		scale ()->pixelToTime (x, time);
		return time;
	}
	void visible (double& left, double& right)
	{
		TTime l = editSeconds (0.), r = editSeconds (0.);
		ASSERT_TRUE (editor->getVisibleRange (l, r));
		left = l.seconds ();
		right = r.seconds ();
	}
};

} // namespace timeedittest
