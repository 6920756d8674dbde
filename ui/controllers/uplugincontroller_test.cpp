#include "ui/controllers/uplugincontroller.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/uplugrecords.h"
#include "ui/controllers/iplugincontroller.h"
#include "core/fvariant.h"
#include "core/ipersistent.h"
#include "storage/iattributes.h"
#include "ui/desktop/uwindow.h"
#include "components/fpresetlist.h"
#include "ui/menus/upresetcontroller.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiviewnodewrapper.h"
#include "ui/skins/uskinelement.h"
#include "ui/translation/utranslator.h"
#include "values/uintvalue.h"
#include "ui/views/uplugview.h"
#include "ui/views/uplugviewobsolete.h"
#include "ui/views/uplugviewtestsupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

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

/** The current count of a plug-in object's references. */
uint32 countReferences (FUnknown* object)
{
	object->addRef ();
	return object->release ();
}

/** A plug-in controller that builds views for skin nodes: through the
 * old-style creator only, or (offersCurrent) through the current one, which
 * answers the kind of view asked for. */
class ViewMakingController : public FObject, public IPlugViewCreatorObsolete, public IPlugViewCreator
{
public:
	enum Answer
	{
		kOldView,
		kPlugView,
		kOwnWrapper,
		kNothing
	};
	bool offersCurrent = false;
	Answer answer = kOldView;
	bool throws = false;
	IPtr<uitest::TestOldPlugView> oldView = IPtr<uitest::TestOldPlugView>::adopt (new uitest::TestOldPlugView);
	IPtr<uitest::TestPlugView> plugView = IPtr<uitest::TestPlugView>::adopt (new uitest::TestPlugView);
	std::string askedName;
	Kpx::ViewRect askedRect{};
	std::u16string nodeTitle; ///< the node's title as the current creator read it

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlugViewCreatorObsolete::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlugViewCreatorObsolete*> (this);
			return kResultOk;
		}
		if (IPlugViewCreator::iid.equals (_iid) && offersCurrent)
		{
			addRef ();
			*obj = static_cast<IPlugViewCreator*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	FUnknown* made ()
	{
		FUnknown* out = nullptr;
		if (answer == kOldView)
			out = static_cast<IPlugViewObsolete*> (oldView.get ());
		else if (answer == kPlugView)
			out = static_cast<IPlugView*> (plugView.get ());
		else if (answer == kOwnWrapper)
			return static_cast<IPlugViewObsolete*> (new UHostPlugViewObsolete (new UView (URect (0, 0, 9, 9))));
		if (out)
			out->addRef ();
		return out;
	}
	void note (const char8* name, Kpx::ViewRect* rect)
	{
		if (throws)
			throw std::runtime_error ("plug-in view fault");
		askedName = name;
		askedRect = *rect;
	}
	tresult createView (const char8* name, Kpx::ViewRect* rect, IPlugViewObsolete** view) override
	{
		note (name, rect);
		*view = static_cast<IPlugViewObsolete*> (made ());
		return *view ? kResultOk : kResultFalse;
	}
	tresult createView (const char8* name, Kpx::ViewRect* rect, FUnknown** view) override
	{
		note (name, rect);
		IViewNode* node = nullptr;
		if (*view && (*view)->queryInterface (IViewNode::iid.toTUID (), reinterpret_cast<void**> (&node)) == kResultOk)
		{
			nodeTitle = node->getTitle ();
			node->release ();
		}
		if (FUnknown* out = made ())
			*view = out;
		return kResultOk;
	}
	tresult checkCondition (const char8*) override { return kResultFalse; }
};

/** A plug-in controller that keeps its own state (a block of samples and a
 * gain) and stores it through IPersistent. */
class PersistentPlugController : public FObject, public IPlugController, public IPersistent
{
public:
	std::vector<float> samples;
	double gain = 0.0;
	bool refusesToSave = false;

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlugController::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlugController*> (this);
			return kResultOk;
		}
		if (IPersistent::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPersistent*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult getParameter (const char8*, FUnknown** out) override
	{
		*out = nullptr;
		return kResultFalse;
	}
	tresult parameterChanged (IValue*, int32) override { return kResultOk; }

	tresult getClassID (char* uid) override
	{
		static const FUID id{0x5E7A11D0, 0x3C2B4F88, 0x9A1E6D47, 0x0B3F5C21};
		std::memcpy (uid, id.toTUID (), 16);
		return kResultOk;
	}
	tresult saveAttributes (IAttributes* attributes) override
	{
		if (refusesToSave)
			return kResultFalse;
		attributes->setBinary ("Samples", samples.data (), int32 (samples.size () * sizeof (float)), true);
		return attributes->setTyped ("Gain", FVariant (gain));
	}
	tresult loadAttributes (IAttributes* attributes) override
	{
		const int32 bytes = attributes->getBinarySize ("Samples");
		samples.assign (size_t (bytes) / sizeof (float), 0.f);
		if (bytes > 0 && attributes->getBinary ("Samples", samples.data (), uint32 (bytes)) != kResultOk)
			return kResultFalse;
		FVariant stored;
		if (attributes->getTyped ("Gain", stored) != kResultOk)
			return kResultFalse;
		gain = stored.floatValue;
		return kResultOk;
	}
};

/** The bits of a block of samples, so NaN payloads and signed zeros count. */
std::vector<uint32> sampleBits (const std::vector<float>& samples)
{
	std::vector<uint32> bits;
	for (float sample : samples)
		bits.push_back (std::bit_cast<uint32> (sample));
	return bits;
}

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

// Views for a skin node: an old-style creator's view is hosted in a
// UPlugViewObsolete, a current creator's plug view in a UPlugView, our own
// old-style wrapper gives back the view inside it; each takes the node's
// place and (translated) title, and no reference of the plug-in's is lost or
// kept. A faulty creator gives nothing and the delegate answers.
TEST (PluginController, ViewsForSkinNodesFromOldAndCurrentCreators)
{
	uitest::HeadlessScope scope;
	UController controller (1);
	UTranslator translator;
	UTranslator* savedTranslator = UTranslator::setInstance (&translator);
	translator.setLanguage ("de", nullptr);
	translator.addTranslation (u"Gain", "de", u"Pegel");
	FViewNode node;
	node.name = "meter";
	node.title = "Gain";
	node.left = 5;
	node.top = 7;
	node.width = 40;
	node.height = 30;
	auto element = IPtr<USkinElement>::adopt (new USkinElement (&node, nullptr));
	auto plugIn = IPtr<ViewMakingController>::adopt (new ViewMakingController);
	auto host = IPtr<UPluginController>::adopt (new UPluginController (static_cast<IPlugViewCreator*> (plugIn.get ())));
	host->setPlugName (u"Old Panel");

	struct Case
	{
		bool offersCurrent;
		ViewMakingController::Answer answer;
		const char8* madeClass;
	} cases[] = {
	    {false, ViewMakingController::kOldView, "UPlugViewObsolete"},
	    {true, ViewMakingController::kOldView, "UPlugViewObsolete"},
	    {true, ViewMakingController::kPlugView, "UPlugView"},
	    {false, ViewMakingController::kOwnWrapper, "UView"},
	};
	for (const Case& c : cases)
	{
		plugIn->offersCurrent = c.offersCurrent;
		plugIn->answer = c.answer;
		auto made = IPtr<CmObject>::adopt (host->createView (element.get (), nullptr));
		auto* view = FCast<UView> (made.get ());
		ASSERT_NE (view, nullptr) << c.madeClass;
		EXPECT_STREQ (view->getClassName (), c.madeClass);
		EXPECT_EQ (view->getFrame (), URect (5, 7, 45, 37)) << c.madeClass;
		EXPECT_EQ (plugIn->askedName, "meter");
		EXPECT_EQ (toURect (plugIn->askedRect), URect (5, 7, 45, 37));
		if (c.answer != ViewMakingController::kOwnWrapper)
		{
			EXPECT_EQ (view->getName (), String (u"Pegel")) << c.madeClass;
		}
		if (c.answer == ViewMakingController::kOldView)
		{
			EXPECT_EQ (static_cast<UPlugViewObsolete*> (view)->getPlugView (), plugIn->oldView.get ());
		}
		if (c.offersCurrent)
		{
			EXPECT_EQ (plugIn->nodeTitle, u"Pegel") << "the node shows the plug-in its title as translated";
		}
	}
	EXPECT_EQ (countReferences (static_cast<IPlugViewObsolete*> (plugIn->oldView.get ())), 1u) << "the hosts let go of the plug-in's views";
	EXPECT_EQ (countReferences (static_cast<IPlugView*> (plugIn->plugView.get ())), 1u);

	// A faulty creator: nothing made, the fault counted, the delegate asked.
	struct Delegate : FController
	{
		int32 asked = 0;
		CmObject* createView (CmObject*, CmObject*) override
		{
			asked++;
			return nullptr;
		}
	};
	auto delegate = IPtr<Delegate>::adopt (new Delegate);
	host->setDelegate (delegate.get ());
	setAlertObserver (pluginAlertSeen);
	pluginAlerts = 0;
	plugIn->offersCurrent = false;
	plugIn->throws = true;
	EXPECT_EQ (host->createView (element.get (), nullptr), nullptr);
	EXPECT_EQ (delegate->asked, 1);
	EXPECT_EQ (host->countFaults (), 1);
	EXPECT_EQ (pluginAlerts, 1);
	setAlertObserver (nullptr);
	host->setDelegate (nullptr);
	UTranslator::setInstance (savedTranslator);
}

// A plug-in that stores its own state: "Preset" is a preset controller over
// the presets of its class ID; a stored preset brings back exactly the
// state it was stored from, sample for sample, after the plug-in changed.
TEST (PluginController, PresetsOfAPlugInThatStoresItsOwnState)
{
	uitest::HeadlessScope scope;
	UController controller (1);
	auto plugIn = IPtr<PersistentPlugController>::adopt (new PersistentPlugController);
	auto host = IPtr<UPluginController>::adopt (new UPluginController (static_cast<IPlugController*> (plugIn.get ())));
	auto* presets = dynamic_cast<UPresetController*> (host->getSubController ("Preset"));
	ASSERT_NE (presets, nullptr);
	EXPECT_EQ (host->getSubController ("Preset"), static_cast<IController*> (presets)) << "made once";
	UPresetListValue* value = presets->getPresetListValue ();
	ASSERT_NE (value, nullptr);
	EXPECT_EQ (value->getMode (), UPresetListValue::kStorageMode);
	EXPECT_EQ (String (value->getPresetList ()->getID ()), String (u"5E7A11D03C2B4F889A1E6D470B3F5C21"));

	plugIn->samples = {0.1f, -0.0f, 1e-42f, std::numeric_limits<float>::quiet_NaN (), -1.f, 3.4e38f};
	plugIn->samples[3] = std::bit_cast<float> (uint32 (0x7FC01234)); // a NaN with a payload
	plugIn->gain = 0.1 + 0.2;
	const std::vector<uint32> storedBits = sampleBits (plugIn->samples);
	const double storedGain = plugIn->gain;
	const int32 before = value->countPresets ();
	ASSERT_TRUE (value->storePreset (nullptr, u"Warm"));
	ASSERT_EQ (value->countPresets (), before + 1);

	plugIn->samples.assign (3, 0.5f);
	plugIn->gain = -7.0;
	value->setValue (before);
	EXPECT_EQ (sampleBits (plugIn->samples), storedBits);
	EXPECT_EQ (std::bit_cast<uint64> (plugIn->gain), std::bit_cast<uint64> (storedGain));

	// A plug-in that cannot store its state adds no preset; data that are no
	// attributes are not restored.
	plugIn->refusesToSave = true;
	EXPECT_FALSE (value->storePreset (nullptr, u"Broken"));
	EXPECT_EQ (value->countPresets (), before + 1);
	auto notAttributes = IPtr<CmObject>::adopt (new CmObject);
	EXPECT_FALSE (host->restorePreset (nullptr, notAttributes.get ()));

	// The preset lists are process-wide: the stored preset goes again.
	value->setValue (before);
	EXPECT_TRUE (value->removePreset ());
	EXPECT_EQ (value->countPresets (), before);
}
