#include "app/application/psequencerapplication.h"

#include "app/application/applicationtestsupport.h"
#include "app/project/projecttestsupport.h"
#include "framework/documents/uhostapplication.h"

#include <gtest/gtest.h>

namespace {

class VersionApplication : public PSequencerApplication
{
public:
	VersionApplication () : PSequencerApplication ("Velora Dozu") {}
	void loadEditionResources () override {}
};

} // namespace

// Plug-ins read the application's version numbers by kind through the
// plug-in context; the application answers them as its own numbers.
TEST (SequencerApplication, PlugInsReadItsVersionNumbersByKind)
{
	projecttest::ProjectScope scope;
	apptest::SettingsPoolScope settingsPool;
	auto application = IPtr<VersionApplication>::adopt (new VersionApplication);
	IHostApplicationObsolete& host = UPluginContext::instance ();
	struct Case
	{
		const char8* kind;
		int32 version;
	} cases[] = {{"project", 603}, {"mixer", 650}, {"Project", -1}, {"", -1}, {nullptr, -1}};
	for (const Case& c : cases)
		EXPECT_EQ (host.getHostVersion (c.kind), c.version) << (c.kind ? c.kind : "null");
	void* face = nullptr;
	ASSERT_EQ (static_cast<FObject*> (application.get ())->queryInterface (IHostVersionInfo::iid, &face), kResultOk);
	ASSERT_NE (face, nullptr);
	EXPECT_EQ (static_cast<IHostVersionInfo*> (face)->getHostVersion ("mixer"), 650);
	static_cast<IHostVersionInfo*> (face)->release ();
}
