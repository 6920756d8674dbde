#include "editors/transport/transportdevice.h"

#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"
#include "core/updatehandler.h"
#include "devices/studio/pstudio.h"
#include "engine/audiosystem/kpxdeck.h"
#include "framework/actions/gaction.h"
#include "core/fmessage.h"
#include "ui/controllers/icontroller.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimedomainvalue.h"

#include <algorithm>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (TransportDevice, &PDevice::metaClass, 0);

namespace {

TransportDevice* theDevice = nullptr;

} // namespace

ONE_TIME_STARTUP (transportDeviceHook, "TransportDevice", 50)
{
	if (PStudio* studio = PStudio::current ())
		if (!TransportDevice::instance ())
		{
			auto* device = new TransportDevice;
			if (!studio->addDevice (device, TransportDevice::kStudioFlags))
				device->release ();
		}
	return true;
}

static_assert (TransportDevice::kStudioFlags == (PStudio::kHiddenDevice | PStudio::kFixed | PStudio::kStoredWithProject));

TransportDevice::TransportDevice () : PDevice ("Transport", getTranslatedLiteral ("Transport"))
{
	TGTransport* transport = TGTransport::current ();
	timeFormat = new TTimeFormatValue (transport ? transport->getDisplayDomain () : secondsDomain);
	timeFormat->setTarget (this, kTimeFormatTag, false);
	cycleLeft = new TTimeValue (secondsDomain, false);
	cycleRight = new TTimeValue (secondsDomain, false);
	cycleLeft->setTarget (this, kCycleLeftTag, false);
	cycleRight->setTarget (this, kCycleRightTag, false);
	readCycleFromTransport ();
	// Locators the transport moves itself (musical locators after a tempo
	// change) reach the values through its change message.
	if (transport)
	{
		transport->addDependent (this);
		followed = transport;
	}
	if (!theDevice)
		theDevice = this;
	if (!TTimeValueBase::getDisplayLink ())
		TTimeValueBase::setDisplayLink (this);
}

TransportDevice::~TransportDevice ()
{
	if (followed)
		followed->removeDependent (this);
	if (TTimeValueBase::getDisplayLink () == this)
		TTimeValueBase::setDisplayLink (nullptr);
	if (theDevice == this)
		theDevice = nullptr;
	// Values that follow the format leave it now, before it goes.
	if (UpdateHandler* handler = UpdateHandler::instance ())
	{
		handler->cancelDeferred (static_cast<FObject*> (timeFormat));
		handler->triggerChange (static_cast<FObject*> (timeFormat), IDependent::kDestroyed);
	}
	timeFormat->setTarget (nullptr, kTimeFormatTag, false);
	timeFormat->release ();
	// Followers of the locators (the export dialog's range) leave them now.
	for (TTimeValue* locator : {cycleLeft, cycleRight})
	{
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->triggerChange (static_cast<FObject*> (locator), IDependent::kDestroyed);
		locator->setTarget (nullptr, locator->getTag (), false);
		locator->release ();
	}
	for (IController* controller : controllers)
		controller->release ();
}

TransportDevice* TransportDevice::instance ()
{
	return theDevice;
}

TTimeValue* TransportDevice::getCycleValue (int32 tag) const
{
	return tag == kCycleLeftTag ? cycleLeft : tag == kCycleRightTag ? cycleRight : nullptr;
}

void TransportDevice::readCycleFromTransport ()
{
	if (TGTransport* transport = TGTransport::current ())
	{
		cycleLeft->setTime (transport->getLeftLocator ());
		cycleRight->setTime (transport->getRightLocator ());
	}
}

void TransportDevice::setCycle (const TTime& left, const TTime& right)
{
	TGTransport* transport = TGTransport::current ();
	if (!transport || transport->isRecording ())
		return;
	transport->setCycle (left, right);
	readCycleFromTransport ();
}

TTime TransportDevice::getDisplayTimeOffset () const
{
	return TTime (secondsDomain, projectStart.seconds () - displayOffset.seconds ());
}

void TransportDevice::setProjectStart (const TTime& start)
{
	projectStart = start;
	postChange (kChanged);
}

bool TransportDevice::isRecordLockOn ()
{
	KpxDeck* deck = KpxDeck::getInstance ();
	return deck && deck->isRecordLocked ();
}

void TransportDevice::setRecord (bool on)
{
	TGTransport* transport = TGTransport::current ();
	if (!on && isRecordLockOn ())
		return;
	recordOn = on;
	if (!transport)
		return;
	if (on && !transport->isRecording ())
	{
		if (transport->getRequestedState () < TGTransport::kStarted)
		{
			// Stopped: start where the transport stands (or where a locate
			// still on its way puts it), then punch in.
			if (transport->getRequestedState () != TGTransport::kLocated)
				transport->locate (transport->getPosition ());
			transport->start ();
		}
		transport->requestPunchIn ();
	}
	else if (!on && transport->isRecording ())
		transport->requestPunchOut ();
}

void TransportDevice::start ()
{
	if (TGTransport* transport = TGTransport::current ())
		transport->start ();
}

bool TransportDevice::isPlaying ()
{
	TGTransport* transport = TGTransport::current ();
	return transport && (transport->getRequestedState () >= TGTransport::kStarted ||
	                     transport->getPlayState () >= TGTransport::kStarted);
}

int32 TransportDevice::handleMessage (FMessage* message)
{
	const bool perform = message && message->hasId ("Interpret");
	auto* action = message && (perform || message->hasId ("CanInterpret"))
	                   ? static_cast<GAction*> (message->getCmObject ("Action", "GAction"))
	                   : nullptr;
	if (!action || !(action->getCategory () == ConstString ("Transport")))
		return PDevice::handleMessage (message);
	const ConstString& name = action->getName ();
	if (name == ConstString ("Start"))
	{
		if (perform)
			start ();
		return 1;
	}
	if (name == ConstString ("Stop"))
	{
		if (perform)
			stop ();
		return 1;
	}
	if (name == ConstString ("StartStop"))
	{
		if (perform)
		{
			if (isPlaying ())
				stop ();
			else
				start ();
		}
		return 1;
	}
	if (name == ConstString ("Record"))
	{
		if (perform && !(isRecordLockOn () && recordOn))
		{
			TGTransport* transport = TGTransport::current ();
			setRecord (!(recordOn || (transport && transport->isRecording ())));
		}
		return 1;
	}
	return PDevice::handleMessage (message);
}

bool TransportDevice::stop ()
{
	if (isRecordLockOn ())
		return false;
	recordOn = false;
	if (TGTransport* transport = TGTransport::current ())
		return transport->stop ();
	return true;
}

void TransportDevice::locate (const TTime& time, int32 reason)
{
	(void)reason;
	if (TGTransport* transport = TGTransport::current ())
		transport->locate (time);
}

void TransportDevice::addController (IController* controller)
{
	if (!controller)
		return;
	controller->addRef ();
	controllers.push_back (controller);
}

void TransportDevice::removeController (IController* controller)
{
	auto it = std::find (controllers.begin (), controllers.end (), controller);
	if (it == controllers.end ())
		return;
	controllers.erase (it);
	controller->release ();
}

IController* TransportDevice::getControllerAt (int32 index) const
{
	return index >= 0 && index < (int32)controllers.size () ? controllers[size_t (index)] : nullptr;
}

void TransportDevice::setDisplayOffset (const TTime& offset)
{
	displayOffset = offset;
	announceTimeValues ();
}

void TransportDevice::setBarOffset (int32 bars)
{
	barOffset = bars;
	announceTimeValues ();
}

void TransportDevice::announceTimeValues ()
{
	// Every time value shown through this device follows its format value:
	// a change of it makes them announce themselves again.
	timeFormat->notifyChanged (UValueFlags::kValueChanged);
}

void TransportDevice::getDisplayOffset (TTime& offset)
{
	offset.assign (getDisplayTimeOffset ());
}

const TTimeDomain* TransportDevice::getDisplayDomain ()
{
	TGTransport* transport = TGTransport::current ();
	return transport ? &transport->getDisplayDomain () : nullptr;
}

FObject* TransportDevice::getTimeFormatObject ()
{
	return timeFormat;
}

bool TransportDevice::openPorts ()
{
	if (TGTransport* transport = TGTransport::current ())
		timeFormat->setDomain (transport->getDisplayDomain ());
	return PDevice::openPorts ();
}

UValue* TransportDevice::getValueByPath (const char8* path)
{
	if (path && std::strcmp (path, "timeFormat") == 0)
		return timeFormat;
	if (path && std::strcmp (path, "cycleLeftTime") == 0)
		return cycleLeft;
	if (path && std::strcmp (path, "cycleRightTime") == 0)
		return cycleRight;
	return PDevice::getValueByPath (path);
}

void TransportDevice::updateFrom (CmObject* sender, int32 message)
{
	if (followed && sender == static_cast<CmObject*> (followed))
	{
		if (message == IDependent::kDestroyed)
			followed = nullptr;
		else if (message == IDependent::kChanged)
			readCycleFromTransport ();
		return;
	}
	if ((sender == cycleLeft || sender == cycleRight) && message == UValueFlags::kValueChanged)
	{
		TGTransport* transport = TGTransport::current ();
		if (transport && transport->isRecording ())
			readCycleFromTransport (); // the edit snaps back
		else
		{
			setCycle (cycleLeft->getTime (), cycleRight->getTime ());
			setTouched ();
		}
		return;
	}
	if (sender != timeFormat || message != UValueFlags::kValueChanged)
	{
		PDevice::updateFrom (sender, message);
		return;
	}
	TGTransport* transport = TGTransport::current ();
	const int32 type = timeFormat->getDomain ().getType ();
	if (transport && transport->getDisplayDomain ().getType () != type)
		transport->setDisplayTimeFormat (type);
	setTouched ();
}
