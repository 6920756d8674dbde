/*
 * Tests the services page against a private registry and manager on the headless platform, with
 * one service that starts and one whose initialize fails. Clicks are sent straight to the table
 * definition, and their effects are read back from the descriptions, the running count, the stored
 * defaults, the event log, the alerts and the list of opened links. The event log, the default
 * pool and the opened links outlive a single test, so the fixture clears the first two and the
 * link checks count from a starting value.
 */
#include "framework/preferences/gservicesview.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "components/fservicemanager.h"
#include "core/iptr.h"
#include "core/queryface.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uhtmlbrowser.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolumnlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char8* kCategory = "Services Page Test";
// Where the manager stores the availability of this category's services, keyed by service name;
// the name of kCategory is part of the path, so the two change together.
constexpr const char8* kGroup = "Components\\Category Services Page Test\\Available";
std::vector<std::string> serviceEvents;

class PageService : public FObject, public IPluginBase
{
public:
	explicit PageService (bool fails) : fails (fails) {}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		// IPluginBase is answered here and the rest by FObject; addRef and release forward to
		// FObject too, so both faces share one reference count.
		if (answerFace<IPluginBase> (this, iid, obj))
			return kResultOk;
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult initialize (FUnknown*) override
	{
		serviceEvents.push_back ("initialize");
		// The event is logged before the result is chosen, so a failed start leaves an
		// "initialize" as well.
		return fails ? kResultFalse : kResultOk;
	}
	tresult terminate () override
	{
		serviceEvents.push_back ("terminate");
		return kResultOk;
	}
	bool fails;
};

/** A service with the vendor data of a module. */
struct PageDescription : FComponentDescription
{
	// The two factories are static functions and cannot carry the flag, so it selects which one is
	// passed on. The url and email must not be null, as they are copied into strings.
	PageDescription (const char8* name, const FUID& id, const char16* url, const char16* email, bool fails)
	: FComponentDescription (kCategory, name, fails ? makeFailing : makeWorking, kManyInstances, id.toTUID ()),
	  url (url), email (email)
	{
		version.assign ("1.2.0");
	}
	static FUnknown* makeWorking (FUnknown*, FComponentDescription*, int64)
	{
		// Both bases lead to FUnknown, so the cast picks the path the returned pointer takes.
		return static_cast<FObject*> (new PageService (false));
	}
	static FUnknown* makeFailing (FUnknown*, FComponentDescription*, int64)
	{
		return static_cast<FObject*> (new PageService (true));
	}
	const char16* getVendor () const override { return u"Test Vendor"; }
	const char16* getUrl () const override { return url.c_str (); }
	const char16* getEmail () const override { return email.c_str (); }
	// Owned copies: the pointers from getUrl and getEmail stay valid as long as the description
	// does, even when a test passes a local string.
	std::u16string url, email;
};

struct ServicesPage : ::testing::Test
{
	// Declared first, so the headless platform exists before the other members are built and goes
	// after them.
	uitest::HeadlessScope scope;
	UController controller {1};
	GHTMLBrowser browser;
	IPtr<FComponentRegistry> registry = IPtr<FComponentRegistry>::adopt (new FComponentRegistry);
	IPtr<FServiceManager> manager = IPtr<FServiceManager>::adopt (new FServiceManager (registry.get ()));
	const FUID meter {0x5E0A0001, 0, 0, 1}, failing {0x5E0A0001, 0, 0, 2};

	ServicesPage ()
	{
		serviceEvents.clear ();
		GHTMLBrowser::setInstance (&browser);
		registry->addDescription (
		    new PageDescription ("Meter Bridge Link", meter, u"http://example.org/bridge", u"mailto:desk@example.org", false));
		registry->addDescription (new PageDescription ("Broken Service", failing, u"www.", u"nobody", true));
	}
	~ServicesPage () override
	{
		// The manager goes while the browser instance and the registry still exist; the stored
		// group is removed last, so that no availability reaches the next test.
		manager = nullptr;
		GHTMLBrowser::setInstance (nullptr);
		FDefaultPool::instance ().removeGroup (kGroup, 0);
	}
	static std::u16string text (const String& s) { return s.text16 (); }
};

} // namespace

TEST_F (ServicesPage, NoServiceNoPage)
{
	EXPECT_EQ (manager->createServicesView (URect (0, 0, 400, 200)), nullptr); // no category yet
	// The category exists but both registered services belong to another one, so the list is still
	// empty.
	manager->addCategory ("Other Services", nullptr);
	EXPECT_EQ (manager->createServicesView (URect (0, 0, 400, 200)), nullptr); // a category without services
}

// The page lists the services with their columns, switches a service off
// and on at once and stores it; a start that fails tells the user and
// leaves the box off.
TEST_F (ServicesPage, ListsTheServicesAndSwitchesThemOffAndOn)
{
	manager->addCategory (kCategory, nullptr);
	// Two services are tried and one starts, hence 1.
	ASSERT_EQ (manager->startAll (), 1);
	auto view = adoptPtr (manager->createServicesView (URect (0, 0, 600, 200)));
	ASSERT_NE (view, nullptr);
	auto* table = FCast<UServicesMatrixDef> (view->getDefinition ());
	ASSERT_NE (table, nullptr);
	EXPECT_EQ (view->getRowCount (), 2);
	EXPECT_EQ (view->getSizeMode (), 0xF00);
	UColumnList* columns = view->getColumns ();
	ASSERT_EQ (columns->count (), 8);
	const char16* titles[] = {u"Active", u"Name", u"Vendor", u"File", u"Path", u"Website", u"Contact", u"Version"};
	for (int32 c = 0; c < 8; c++)
		EXPECT_EQ (text (columns->columnAt (c)->getTitle ()), titles[c]) << c;

	// Rows in registry order: "Broken Service" failed at the start.
	ASSERT_EQ (text (table->getCellText (0, UServicesMatrixDef::kName, true)), u"Broken Service");
	EXPECT_FALSE (table->getDescription (0)->isActive ());
	EXPECT_TRUE (table->getDescription (1)->isActive ());
	EXPECT_EQ (text (table->getCellText (1, UServicesMatrixDef::kVendor, true)), u"Test Vendor");
	// Links shown without their scheme; a text that is no address is no link.
	EXPECT_EQ (text (table->getCellText (1, UServicesMatrixDef::kWebsite, true)), u"example.org/bridge");
	EXPECT_EQ (text (table->getCellText (1, UServicesMatrixDef::kContact, true)), u"desk@example.org");
	EXPECT_TRUE (table->isLink (1, UServicesMatrixDef::kWebsite));
	EXPECT_TRUE (table->isLink (1, UServicesMatrixDef::kContact));
	EXPECT_FALSE (table->isLink (0, UServicesMatrixDef::kWebsite));
	EXPECT_FALSE (table->isLink (0, UServicesMatrixDef::kContact));

	// Static, so that the lambda can reach it without a capture; cleared because it would keep its
	// content if the test ran twice in one process.
	static std::vector<std::u16string> alerts;
	alerts.clear ();
	AlertHandler previous = setAlertHandler ([] (const char16* message, const char16*, const char16*, const char16*,
	                                             int32) {
		alerts.push_back (message);
		return int32 (0);
	});
	// Drops the events of startAll, leaving only those the clicks cause.
	serviceEvents.clear ();
	table->cellClicked (1, UServicesMatrixDef::kActive, true); // off
	EXPECT_FALSE (table->getDescription (1)->isActive ());
	EXPECT_EQ (manager->countRunning (), 0);
	// Starts at a value that is never stored, so a read that writes nothing cannot pass for 0.
	int32 stored = -1;
	EXPECT_EQ (FDefaultPool::instance ().getInt (kGroup, "Meter Bridge Link", &stored), kResultOk);
	EXPECT_EQ (stored, 0);
	table->cellClicked (1, UServicesMatrixDef::kActive, true); // on again
	EXPECT_TRUE (table->getDescription (1)->isActive ());
	EXPECT_EQ (manager->countRunning (), 1);
	EXPECT_EQ (FDefaultPool::instance ().getInt (kGroup, "Meter Bridge Link", &stored), kResultOk);
	EXPECT_EQ (stored, 1);
	// The box is already off, so this click attempts a start; the failure is stored as 0.
	table->cellClicked (0, UServicesMatrixDef::kActive, true); // fails
	EXPECT_FALSE (table->getDescription (0)->isActive ());
	EXPECT_EQ (FDefaultPool::instance ().getInt (kGroup, "Broken Service", &stored), kResultOk);
	EXPECT_EQ (stored, 0);
	setAlertHandler (previous);
	// In order: switched off, switched on, the failing start, and the terminate that follows that
	// failure.
	EXPECT_EQ (serviceEvents, (std::vector<std::string>{"terminate", "initialize", "initialize", "terminate"}));
	EXPECT_EQ (alerts, (std::vector<std::u16string>{u"The Component failed to initialize!"}));

	// Links open through the link opener only when they are addresses.
	const size_t before = HeadlessServices::getOpenedLinks ().size ();
	// Four clicks, but only the two on row 1 open something, which gives before + 2.
	for (int32 row = 0; row < 2; row++)
	{
		table->cellClicked (row, UServicesMatrixDef::kWebsite, true);
		table->cellClicked (row, UServicesMatrixDef::kContact, true);
	}
	const std::vector<std::string>& opened = HeadlessServices::getOpenedLinks ();
	ASSERT_EQ (opened.size (), before + 2);
	EXPECT_EQ (opened[before], "http://example.org/bridge");
	// Searching backwards from position 0 tests for a prefix; whatever follows the subject is left
	// open. The spaces of the service name arrive as %20.
	EXPECT_EQ (opened[before + 1].rfind ("mailto:desk@example.org?subject=Meter%20Bridge%20Link", 0), 0u)
	    << opened[before + 1];
}

// Vendor texts are outside input: a cell shows at most kMaxCellText units.
TEST_F (ServicesPage, LongTextsAreCut)
{
	const std::u16string longUrl = u"http://example.org/" + std::u16string (5000, u'a');
	const FUID id (0x5E0A0001, 0, 0, 3);
	registry->addDescription (new PageDescription ("Long", id, longUrl.c_str (), u"", false));
	manager->addCategory (kCategory, nullptr);
	UServicesMatrixDef table (manager.get ());
	// The services were never started here: the page lists registered descriptions, running or
	// not.
	ASSERT_EQ (table.countRows (), 3);
	// "Long" was registered last but sits between "Broken Service" and "Meter Bridge Link".
	EXPECT_EQ (text (table.getCellText (1, UServicesMatrixDef::kName, true)), u"Long");
	EXPECT_EQ (table.getCellText (1, UServicesMatrixDef::kWebsite, true).length (), UServicesMatrixDef::kMaxCellText);
	auto columns = adoptPtr (table.makeColumns ());
	EXPECT_EQ (columns->count (), 8);
}
