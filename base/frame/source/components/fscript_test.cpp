#include "components/fscript.h"

#include "components/fcomponentregistry.h"
#include "components/interfacecontainer.h"

#include "core/fmessenger.h"
#include "core/hostservices.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "objects/cmvariant.h"
#include "storage/fconsole.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A console that keeps what reaches it.
class TextConsole : public FConsole
{
public:
	std::string text;
	int32 write (const char16* wide) override
	{
		String s (wide);
		s.toMultiByte (65001);
		text += s.text8 ();
		return s.length ();
	}
	using FConsole::write;
	char16 readChar () override { return 0; }
};

// A script engine of our own: "compiles" any text but "fail", reporting an
// error to the hook; running answers the text's length as an integer, or for
// a text starting with "text" an engine-allocated string.
class FakeEngine : public FObject, public IScriptEngine, public IScriptEngineContext
{
public:
	int initializeCalls = 0;
	bool refuseInitialize = false;
	std::vector<std::string> compiled;
	std::vector<void*> freed;
	IScriptErrorHook* hook = nullptr;
	FUnknown* attached = nullptr;

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IScriptEngine::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IScriptEngine*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult initialize (FUnknown*) override
	{
		initializeCalls++;
		return refuseInitialize ? kResultFalse : kResultOk;
	}
	tresult terminate () override { return kResultOk; }
	tresult createContext (IScriptEngineContext** context, int32) override
	{
		addRef ();
		*context = this;
		return kResultOk;
	}

	tresult attach (FUnknown* host) override
	{
		attached = host;
		return kResultOk;
	}
	tresult engineOperation4 () override { return kNotImplemented; }
	tresult setErrorHook (IScriptErrorHook* errorHook) override
	{
		hook = errorHook;
		return kResultOk;
	}
	tresult registerObject (const char8*, IScriptObject*) override { return kNotImplemented; }
	tresult registerClass (const ScriptClassDescriptor*) override { return kNotImplemented; }
	tresult registerFunction (const char8*, ScriptNativeFunction, int32) override { return kNotImplemented; }
	tresult callFunction (const FVariant&, FVariant&) override { return kNotImplemented; }
	tresult reportError (const char8*) override { return kNotImplemented; }
	tresult engineOperation11 () override { return kNotImplemented; }
	tresult compile (void** handle, const char8* text, int32 length, int32, const char8* name) override
	{
		std::string source (text, (size_t)length);
		compiled.push_back (source);
		if (source == "fail")
		{
			ScriptErrorReport report{0, "x", "s1", 3, nullptr};
			hook->onError (this, &report);
			return kResultFalse;
		}
		*handle = new std::string (source);
		return kResultOk;
	}
	tresult run (void* handle, ScriptResult* result) override
	{
		auto* source = static_cast<std::string*> (handle);
		if (result && source->rfind ("text", 0) == 0)
		{
			result->value.type = FVariant::kString8 | ScriptResult::kEngineText;
			result->value.string8 = static_cast<char8*> (FMemoryAllocatorImp::instance ().allocate (6));
			std::memcpy (const_cast<char8*> (result->value.string8), "hello", 6);
			result->allocator = &FMemoryAllocatorImp::instance ();
		}
		else if (result)
			result->value = FVariant ((int64)source->size ());
		return kResultOk;
	}
	tresult free (void* handle) override
	{
		freed.push_back (handle);
		delete static_cast<std::string*> (handle);
		return kResultOk;
	}
};

FakeEngine* installedEngine = nullptr;
int componentRequests = 0;

FUnknown* createFakeComponent (const char8* name)
{
	componentRequests++;
	if (!installedEngine || std::strcmp (name, "ScriptEngine") != 0)
		return nullptr;
	installedEngine->addRef ();
	return static_cast<FObject*> (installedEngine);
}

const ScriptEngineSource fakeSource{createFakeComponent, nullptr};

// Installs the fake engine for one test and takes everything down again.
class ScriptHostTest : public testing::Test
{
protected:
	IPtr<FakeEngine> engine = IPtr<FakeEngine>::adopt (new FakeEngine);
	void SetUp () override
	{
		componentRequests = 0;
		installedEngine = engine.get ();
		setScriptEngineSource (&fakeSource);
	}
	void TearDown () override
	{
		releaseScriptEngines ();
		setScriptEngineSource (nullptr);
		installedEngine = nullptr;
	}
};

FUnknown* hostContextSeen = nullptr;

// The engine as a registered component; it notes its host context.
class RegisteredEngine : public FakeEngine
{
public:
	tresult initialize (FUnknown* host) override
	{
		hostContextSeen = host;
		return FakeEngine::initialize (host);
	}
};

FUnknown* createRegisteredEngine (FUnknown*, FComponentDescription*, int64)
{
	return static_cast<FObject*> (new RegisteredEngine);
}

} // namespace

TEST_F (ScriptHostTest, WithoutAnEngineEveryCallAsksAgain)
{
	installedEngine = nullptr;
	EXPECT_EQ (getScriptEngineContext (), nullptr);
	EXPECT_EQ (getScriptEngineContext (), nullptr);
	EXPECT_EQ (componentRequests, 2);

	installedEngine = engine.get ();
	engine->refuseInitialize = true;
	EXPECT_EQ (getScriptEngineContext (), nullptr);
	EXPECT_EQ (engine->initializeCalls, 1);

	setScriptEngineSource (nullptr);
	EXPECT_EQ (getScriptEngineContext (), nullptr); // no such component registered
}

TEST_F (ScriptHostTest, WithoutASourceTheRegistrysComponentIsTheEngine)
{
	setScriptEngineSource (nullptr);
	static const char classId[16] = {'v', 'd', '-', 't', 'e', 's', 't', '-', 's', 'c', 'r', 'i', 'p', 't', '!', 0};
	FComponentRegistry* registry = FComponentRegistry::instance ();
	ASSERT_TRUE (registry->registerClass ("Script Test", "scriptengine", 1, createRegisteredEngine, classId));
	IScriptEngineContext* engineContext = getScriptEngineContext (); // the name ignores case
	ASSERT_NE (engineContext, nullptr);
	EXPECT_EQ (hostContextSeen, static_cast<FUnknown*> (&InterfaceContainer::instance ()));
	engineContext->release ();
	releaseScriptEngines ();
	registry->removeById (classId);
	hostContextSeen = nullptr;
}

TEST_F (ScriptHostTest, CompilesRunsAndReportsErrors)
{
	IScriptEngineContext* engineContext = getScriptEngineContext ();
	ASSERT_NE (engineContext, nullptr);
	IScriptEngineContext* second = getScriptEngineContext ();
	EXPECT_EQ (second, engineContext); // the engine is loaded once
	second->release ();
	EXPECT_EQ (componentRequests, 1);

	IPtr<FScriptContext> context = IPtr<FScriptContext>::adopt (new FScriptContext (engineContext));
	EXPECT_EQ (engine->attached, static_cast<FObject*> (context.get ()));
	EXPECT_EQ (engine->hook, static_cast<IScriptErrorHook*> (context.get ()));

	EXPECT_EQ (context->compile (""), nullptr);
	EXPECT_EQ (context->compile (nullptr), nullptr);
	EXPECT_TRUE (engine->compiled.empty ());

	EXPECT_EQ (context->compile ("fail"), nullptr); // no console: the report goes nowhere
	IPtr<TextConsole> console = IPtr<TextConsole>::adopt (new TextConsole);
	context->setConsole (console.get ());
	EXPECT_EQ (context->compile ("fail"), nullptr);
	FMessenger::instance ()->dispatchPending (); // the report reaches the console on the main loop
	EXPECT_EQ (console->text, "s1(3): Error : 'x' \n");

	void* handle = context->compile ("abcdef", 3);
	ASSERT_NE (handle, nullptr);
	EXPECT_EQ (engine->compiled.back (), "abc");
	{
		IPtr<FScript> script = IPtr<FScript>::adopt (new FScript (handle, context.get ()));
		CmVariant result;
		EXPECT_TRUE (script->run (&result));
		EXPECT_EQ (result.kind (), CmVariant::kInteger);
		EXPECT_EQ (result.getInt64 (), 3);
		EXPECT_TRUE (script->run ());
	}
	EXPECT_EQ (engine->freed, std::vector<void*>{handle});

	IPtr<FScript> text = IPtr<FScript>::adopt (new FScript (context->compile ("text"), context.get ()));
	CmVariant result;
	ASSERT_TRUE (text->run (&result)); // the engine's text is freed, the caller owns a copy
	EXPECT_EQ (result.kind (), CmVariant::kText8);
	EXPECT_TRUE (result.isOwned ());
	EXPECT_STREQ (result.getText8 (), "hello");
}

TEST (ScriptObjectTest, PropertiesByOneByteIds)
{
	IPtr<FScriptObject> bare = IPtr<FScriptObject>::adopt (new FScriptObject);
	FVariant value ((int64)1);
	EXPECT_EQ (bare->setProperty (1, value), kResultFalse);
	EXPECT_EQ (bare->getProperty (1, value), kResultFalse);

	IPtr<FScriptObject> object = IPtr<FScriptObject>::adopt (new FScriptObject);
	object->createPropertyList ();
	IPtr<CmString> target = IPtr<CmString>::adopt (new CmString (u"t"));
	EXPECT_EQ (object->setProperty (-1, FVariant ((int64)7)), kResultOk);
	EXPECT_EQ (object->setProperty (2, FVariant (2.5)), kResultOk);
	EXPECT_EQ (object->setProperty (3, FVariant (u"wide")), kResultOk);
	EXPECT_EQ (object->setProperty (4, FVariant ("narrow")), kResultOk);
	EXPECT_EQ (object->setProperty (5, FVariant (static_cast<FObject*> (target.get ()), false)), kResultOk);
	EXPECT_EQ (object->setProperty (6, FVariant ((FUnknown*)nullptr, false)), kResultOk);
	EXPECT_EQ (object->setProperty (7, FVariant ((const char16*)nullptr)), kResultOk);

	FVariant out;
	ASSERT_EQ (object->getProperty (-1, out), kResultOk);
	EXPECT_EQ (out.kind (), FVariant::kInteger);
	EXPECT_EQ (out.intValue, 7);
	ASSERT_EQ (object->getProperty (2, out), kResultOk);
	EXPECT_EQ (out.floatValue, 2.5);
	ASSERT_EQ (object->getProperty (3, out), kResultOk);
	EXPECT_EQ (out.kind (), FVariant::kString16);
	EXPECT_EQ (std::u16string (out.string16), u"wide");
	ASSERT_EQ (object->getProperty (4, out), kResultOk);
	EXPECT_EQ (out.kind (), FVariant::kString8);
	EXPECT_STREQ (out.string8, "narrow");
	ASSERT_EQ (object->getProperty (5, out), kResultOk);
	EXPECT_EQ (out.kind (), FVariant::kObject);
	EXPECT_EQ (out.object, static_cast<FObject*> (target.get ()));
	EXPECT_FALSE (out.isOwner ());
	EXPECT_EQ (object->getProperty (6, out), kResultFalse); // a null object set nothing
	ASSERT_EQ (object->getProperty (7, out), kResultOk);
	EXPECT_EQ (out.string16[0], 0);
	EXPECT_EQ (object->getProperty (8, out), kResultFalse);

	void* face = nullptr;
	ASSERT_EQ (object->queryInterface (IScriptObject::iid, &face), kResultOk);
	static_cast<IScriptObject*> (face)->release ();
}
