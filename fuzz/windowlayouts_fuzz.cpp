// Window layouts from outside bytes: the settings document "Window Layouts",
// the project's set of workspaces and project layouts, the window manager's
// binary form and the layout list of old binary projects. What was read is
// used as the program uses it (names, frames, applied to the desktop, stored
// again, copied).
//
// Input: one mode byte (0 settings document, 1 project layout set as an XML
// document, 2 the manager's binary form, 3 an old project's layout list and
// selected position), then the bytes.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "objects/archivestring.h"
#include "storage/attributefiles.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "ui/base/ugeometry.h"
#include "ui/windowmanager/uwindowlayout.h"
#include "ui/windowmanager/uwindowmanager.h"

namespace windowlayouts_fuzz {

constexpr const char8* kProjectRoot = "ProjectLayouts";

void useLayout (UWindowLayout* layout)
{
	if (!layout)
		return;
	layout->getName ().text16 ();
	for (int32 i = 0; i < layout->countStates (); i++)
	{
		Rect frame;
		String name;
		layout->getStateFrame (i, frame, name);
	}
	// No window factory is registered here: every state is skipped, the
	// stacking order still walks its entries.
	layout->apply (nullptr);
	IPtr<UWindowLayout> copy = IPtr<UWindowLayout>::adopt (layout->clone ());
	FAttributes form;
	copy->storeAttributes (form);
	IPtr<FMemoryStream> stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	FNewArchive archive (stream.get (), true);
	copy->store (archive);
}

void useManager (UWindowManager& manager)
{
	for (CmLinkedList* list : {&manager.getGlobalLayouts (), &manager.getWorkspaces (), &manager.getProjectLayouts ()})
		for (int32 i = 0; i < list->count (); i++)
			useLayout (static_cast<UWindowLayout*> (list->at (i)));
	manager.getLayoutName (0);
	manager.getWorkspaceName (manager.getActiveWorkspaceIndex ());
	FAttributes project;
	manager.storeProjectLayouts (project);
	manager.resetWorkspaces ();
	FAttributes form;
	manager.storeAttributes (form);
	IPtr<FMemoryStream> stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	FNewArchive archive (stream.get (), true);
	manager.store (archive);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte () % 4;
	vdfuzz::Bytes body = input.rest ();
	// Layouts reach the process-wide manager (factories, state transfer):
	// it is made here and released again.
	const bool hadManager = UWindowManager::existing () != nullptr;
	{
		IPtr<FMemoryStream> stream = IPtr<FMemoryStream>::adopt (new FMemoryStream (body.data (), (int64)body.size ()));
		UWindowManager manager;
		switch (mode)
		{
		case 0:
			loadAttributesFromStream (stream.get (), UWindowManager::kSettingsRootName, &manager);
			break;
		case 1:
		{
			FAttributes set;
			FXmlArchive archive (stream.get (), FXmlArchive::kRead);
			if (archive.readSet (kProjectRoot, set))
				manager.loadProjectLayouts (set);
			break;
		}
		case 2:
		{
			FNewArchive archive (stream.get (), false);
			manager.load (archive);
			break;
		}
		default:
		{
			FNewArchive archive (stream.get (), false);
			IPtr<UWindowLayout> layout = IPtr<UWindowLayout>::adopt (manager.readLegacyLayout (archive));
			useLayout (layout.get ());
		}
		}
		useManager (manager);
	}
	if (!hadManager)
		UWindowManager::releaseInstance ();
	return 0;
}

UWindowManager* sampleManager ()
{
	auto* manager = new UWindowManager;
	for (int32 n = 0; n < 2; n++)
	{
		auto* layout = new UWindowLayout;
		layout->setName (n ? u"Mixing" : u"Recording");
		layout->setId (n);
		layout->setScreenSize (1920, 1200);
		layout->setFlag (UWindowLayout::kLocked, n == 1);
		for (const char8* id : {"Mixer", "Transport"})
		{
			auto* state = new UWindowState (id);
			IPtr<FAttributes> set = IPtr<FAttributes>::adopt (new FAttributes);
			UPoint where (100 * n, 50), extent (640, 480);
			set->storeObject ("Position", &where);
			set->storeObject ("Size", &extent);
			set->setInt ("Maximized", n);
			state->setState (set.get ());
			layout->addState (state);
		}
		layout->getZOrder ().add (1);
		layout->getZOrder ().add (0);
		manager->getGlobalLayouts ().append (layout);
	}
	manager->setUseLayoutIDs (true);
	manager->resetWorkspaces ();
	return manager;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	IPtr<UWindowManager> manager = IPtr<UWindowManager>::adopt (sampleManager ());
	{
		FMemoryStream stream;
		FAttributes set;
		manager->storeAttributes (set);
		FXmlArchive archive (&stream, FXmlArchive::kWrite);
		archive.writeSet (UWindowManager::kSettingsRootName, set);
		seeds.push_back (vdfuzz::withMode (0, stream));
	}
	{
		FMemoryStream stream;
		FAttributes set;
		manager->storeProjectLayouts (set);
		FXmlArchive archive (&stream, FXmlArchive::kWrite);
		archive.writeSet (kProjectRoot, set);
		seeds.push_back (vdfuzz::withMode (1, stream));
	}
	{
		FMemoryStream stream;
		FNewArchive archive (&stream, true);
		manager->store (archive);
		seeds.push_back (vdfuzz::withMode (2, stream));
	}
	{
		FMemoryStream stream;
		FNewArchive archive (&stream, true);
		storeLayoutList (archive, manager->getGlobalLayouts ());
		stream.writeInt32 (1);
		seeds.push_back (vdfuzz::withMode (3, stream));
	}
}

} // namespace windowlayouts_fuzz

VD_FUZZ_TARGET (windowlayouts, windowlayouts_fuzz::fuzzOne, windowlayouts_fuzz::writeSeeds)
