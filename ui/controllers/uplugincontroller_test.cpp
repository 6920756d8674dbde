#include "ui/controllers/uplugincontroller.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/iplugincontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/values/uintvalue.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

namespace
{

int32 pluginAlerts = 0;

void pluginAlertSeen (UWindow* window)
{
	pluginAlerts++;
	UWindow::postClose (window);
}

/** A plug-in's parameter: a value of its own that does not show as one of
 * ours, with listeners. */
class ForeignParameter : public UIntValue, public IPlugParameterListeners
{
public:
	DECLARE_ABSTRACT_CMCLASS (ForeignParameter, UIntValue)
	ForeignParameter () : UIntValue (0, 10) {}
	IPlugController* listener = nullptr;
	int32 sets = 0;

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (FObject::iid.equals (_iid))
		{
			*obj = nullptr;
			return kNoInterface;
		}
		if (IPlugParameterListeners::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlugParameterListeners*> (this);
			return kResultOk;
		}
		return UIntValue::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return UIntValue::addRef (); }
	uint32 release () override { return UIntValue::release (); }
	tresult addListener (IPlugController* l) override
	{
		listener = l;
		return kResultOk;
	}
	tresult removeListener (IPlugController* l) override
	{
		if (listener == l)
			listener = nullptr;
		return kResultOk;
	}
	void setIntValue (int32 v, bool notify) override
	{
		sets++;
		UIntValue::setValue (v);
		if (listener)
			listener->parameterChanged (nullptr, 0);
	}
};
DEFINE_ABSTRACT_FCLASS (ForeignParameter, &UIntValue::metaClass, 0);

/** A plug-in's controller with parameters, a host value, conditions,
 * sub-controllers, commands and apply. */
class TestPlugController : public CmObject,
                           public IPlugController,
                           public IPlugController2,
                           public IPlugSubControllerProvider,
                           public IPlugCommandHandler,
                           public IPlugApplyHandler
{
public:
	DECLARE_ABSTRACT_CMCLASS (TestPlugController, CmObject)
	IPtr<ForeignParameter> gain = IPtr<ForeignParameter>::adopt (new ForeignParameter);
	IPtr<UIntValue> own = IPtr<UIntValue>::adopt (new UIntValue (0, 3));
	std::map<std::string, tresult> commands;
	tresult applyAnswer = kResultOk;
	int32 parameterAsks = 0;
	int32 subAsks = 0;
	bool throws = false;
	bool offersConditions = true;

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		auto answer = [&] (auto* face) {
			addRef ();
			*obj = face;
			return kResultOk;
		};
		if (IPlugController::iid.equals (_iid))
			return answer (static_cast<IPlugController*> (this));
		if (IPlugController2::iid.equals (_iid) && offersConditions)
			return answer (static_cast<IPlugController2*> (this));
		if (IPlugSubControllerProvider::iid.equals (_iid))
			return answer (static_cast<IPlugSubControllerProvider*> (this));
		if (IPlugCommandHandler::iid.equals (_iid))
			return answer (static_cast<IPlugCommandHandler*> (this));
		if (IPlugApplyHandler::iid.equals (_iid))
			return answer (static_cast<IPlugApplyHandler*> (this));
		return CmObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	tresult getParameter (const char8* name, FUnknown** out) override
	{
		parameterAsks++;
		if (throws)
			throw std::runtime_error ("plug-in fault");
		*out = nullptr;
		if (std::string (name) == "gain")
			*out = static_cast<IPlugParameterListeners*> (gain.get ());
		else if (std::string (name) == "own")
			*out = static_cast<IValue2*> (own.get ());
		if (!*out)
			return kResultFalse;
		(*out)->addRef ();
		return kResultOk;
	}
	tresult parameterChanged (IValue*, int32) override { return kResultOk; }
	tresult checkCondition (const char8* name) override { return std::string (name) == "wide" ? kResultOk : kResultFalse; }
	tresult getSubController (const char8* name, FUnknown** out) override
	{
		subAsks++;
		*out = nullptr;
		if (std::string (name) != "inner")
			return kResultFalse;
		*out = static_cast<IPlugController*> (new TestPlugController);
		return kResultOk;
	}
	tresult interpretCommand (const char8* category, const char8* name, bool checkOnly) override
	{
		auto it = commands.find (std::string (category) + "/" + name);
		return it == commands.end () ? kNotImplemented : it->second;
	}
	tresult apply () override { return applyAnswer; }
};
DEFINE_ABSTRACT_FCLASS (TestPlugController, &CmObject::metaClass, 0);

/** Names every action "Edit/<its message id>" for the controller. */
class NamedAction : public CmObject
{
public:
	explicit NamedAction (const char8* name) : name (name) {}
	std::string name;
};

struct PluginFixture
{
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<TestPlugController> plugIn = IPtr<TestPlugController>::adopt (new TestPlugController);
	IPtr<UPluginController> host = IPtr<UPluginController>::adopt (new UPluginController (static_cast<IPlugController*> (plugIn.get ())));

	PluginFixture ()
	{
		uiServices ().getCommandNames = [] (CmObject* command, String& category, String& name) {
			auto* action = dynamic_cast<NamedAction*> (command);
			if (!action)
				return false;
			category.assign ("Edit");
			name.assign (action->name.c_str ());
			return true;
		};
	}
	int32 send (const char8* id, const char8* command = nullptr)
	{
		auto message = IPtr<FMessage>::adopt (new FMessage (id));
		auto action = IPtr<NamedAction>::adopt (new NamedAction (command ? command : ""));
		if (command)
			message->setObject ("Action", action.get (), false);
		return host->handleMessage (message.get ());
	}
};

} // namespace

TEST (PluginController, ParametersBecomeValuesThatDriveThePlugIn)
{
	PluginFixture f;
	UValue* gain = f.host->findValue ("gain");
	ASSERT_TRUE (gain);
	EXPECT_TRUE (gain->isTypeOf ("UPluginValue"));
	EXPECT_EQ (f.host->findValue ("gain"), gain) << "kept and found again";
	EXPECT_EQ (f.plugIn->parameterAsks, 1);
	// A host value of the plug-in is answered itself, every time, never kept.
	EXPECT_EQ (f.host->findValue ("own"), f.plugIn->own.get ());
	EXPECT_EQ (f.host->findValue ("own"), f.plugIn->own.get ());
	EXPECT_EQ (f.plugIn->parameterAsks, 3);
	EXPECT_EQ (f.host->findValue ("none"), nullptr);

	// Set within the parameter's range; the same value never reaches it.
	EXPECT_EQ (gain->getMax (), 10);
	gain->setValue (25);
	EXPECT_EQ (f.plugIn->gain->getValue (), 10);
	EXPECT_EQ (f.plugIn->gain->sets, 1);
	gain->setValue (10);
	EXPECT_EQ (f.plugIn->gain->sets, 1);
	gain->setValue (-3);
	EXPECT_EQ (gain->getValue (), 0);

	// The parameter tells its listener; the value's dependents hear it.
	struct Dependent : FObject
	{
		int32 changes = 0;
		void update (FUnknown*, int32 message) override { changes += message == 1; }
	} dependent;
	gain->addDependent (&dependent);
	f.plugIn->gain->setIntValue (4, true);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_GE (dependent.changes, 1);
	UpdateHandler::instance ()->removeDependent (static_cast<FObject*> (gain), &dependent);

	// The value's own controller face names only its own parameter.
	auto* asController = static_cast<UPluginValue*> (gain);
	FUnknown* parameter = nullptr;
	EXPECT_EQ (asController->getParameter ("gain", &parameter), kResultOk);
	ASSERT_TRUE (parameter);
	parameter->release ();
	EXPECT_EQ (asController->getParameter ("Gain", &parameter), kResultFalse);
	void* face = nullptr;
	EXPECT_EQ (gain->queryInterface (IValue2::iid.toTUID (), &face), kNoInterface);

	// Gone with the controller, the value stops listening.
	f.host = nullptr;
	EXPECT_EQ (f.plugIn->gain->listener, nullptr);
}

TEST (PluginController, SubControllersConditionsCommandsAndPresets)
{
	PluginFixture f;
	FUnknown* inner = f.host->getObject ("inner");
	ASSERT_TRUE (inner);
	EXPECT_EQ (f.host->getObject ("inner"), inner);
	EXPECT_EQ (f.plugIn->subAsks, 1) << "found in the dictionary the second time";
	EXPECT_EQ (f.host->getObject ("missing"), nullptr);
	// "Preset" without IPersistent: nothing, and nothing kept.
	EXPECT_EQ (f.host->getObject ("Preset"), nullptr);
	EXPECT_EQ (f.host->getObject ("Preset"), nullptr);

	EXPECT_TRUE (f.host->testCondition ("wide"));
	EXPECT_FALSE (f.host->testCondition ("narrow"));
	f.plugIn->offersConditions = false;
	EXPECT_FALSE (f.host->testCondition ("wide"));

	struct Case
	{
		const char8* id;
		tresult answer;
		int32 result;
	} cases[] = {
	    {"Interpret", kResultOk, 1}, {"CanInterpret", kResultRefused, -1}, {"Interpret", kNotImplemented, 0},
	    {"CanInterpret", kResultOk, 1},
	};
	for (const Case& c : cases)
	{
		f.plugIn->commands["Edit/Cut"] = c.answer;
		EXPECT_EQ (f.send (c.id, "Cut"), c.result) << c.id << " " << c.answer;
	}
	// A result the plug-in does not take goes to the delegate.
	struct Delegate : FController
	{
		int32 handleControllerMessage (FMessage*) override { return 2; }
	};
	auto delegate = IPtr<Delegate>::adopt (new Delegate);
	f.host->setDelegate (delegate.get ());
	f.plugIn->commands["Edit/Cut"] = kNotImplemented;
	EXPECT_EQ (f.send ("Interpret", "Cut"), 2);
	f.plugIn->applyAnswer = kResultRefused;
	EXPECT_EQ (f.send ("Apply"), -1);
	f.plugIn->applyAnswer = kResultOk;
	EXPECT_EQ (f.send ("modal apply"), 1);
	f.host->setDelegate (nullptr);
}

TEST (PluginController, AFaultyPlugInIsReportedOnceAndGivesNothing)
{
	PluginFixture f;
	setAlertObserver (pluginAlertSeen);
	pluginAlerts = 0;
	f.host->setPlugName (u"Faulty Panel");
	f.plugIn->throws = true;
	EXPECT_EQ (f.host->findValue ("gain"), nullptr);
	EXPECT_EQ (f.host->findValue ("gain"), nullptr);
	EXPECT_EQ (f.host->countFaults (), 2);
	EXPECT_EQ (pluginAlerts, 1) << "reported once";
	f.plugIn->throws = false;
	EXPECT_TRUE (f.host->findValue ("gain"));
	setAlertObserver (nullptr);
}
