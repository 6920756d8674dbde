// The device folders of a project: the folder tracks that automation and
// device tracks are filed into, one per device kind, found by their folder
// attribute.
#include "app/project/parrangement.h"

#include "components/applicationservices.h"
#include "model/commands/mcommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/root/mroot.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtracklist.h"

#include <vector>

namespace {

// One row per device kind: the id is the value written into the folder's attribute, the name is
// the literal translated for display.
struct DeviceFolderKind
{
	int32 kind;
	uint32 id;
	const char8* name;
};

// Kinds 4 and 5 share one id and name, so both are filed into the same folder: a search for kind 5
// finds the folder made for kind 4. Folders are recognised by these ids, so a changed id would no
// longer match folders already marked.
constexpr DeviceFolderKind kDeviceFolderKinds[] = {
    {1, 0x46417247, "Group Tracks"},
    {2, 0x46416645, "Effect Automation"},
    {3, 0x4641734D, "Input/Output Channels"},
    {4, 0x46416E49, "KPX Instruments"},
    {5, 0x46416E49, "KPX Instruments"},
    {6, 0x46417752, "Tether Channels"},
    {7, 0x46417846, "FX Channels"},
    {8, 0x4641444D, "MIDI Device Automation"},
};

const DeviceFolderKind* deviceFolderKindOf (int32 kind)
{
	for (const DeviceFolderKind& entry : kDeviceFolderKinds)
		if (entry.kind == kind)
			return &entry;
	return nullptr;
}

// Lists each folder before the folders inside it, so a search through the result meets an outer
// folder before its inner ones.
void deviceFolderCollect (MDataNode* list, std::vector<MFolderTrack*>& out)
{
	for (int32 i = 0; list && i < list->countChildren (); i++)
		if (auto* folder = FCast<MFolderTrack> (list->childAt (i)))
		{
			out.push_back (folder);
			deviceFolderCollect (folder->getChildNode (), out);
		}
}

} // namespace

uint32 PArrangement::deviceFolderId (int32 kind)
{
	const DeviceFolderKind* entry = deviceFolderKindOf (kind);
	return entry ? entry->id : 0;
}

const char8* PArrangement::deviceFolderName (int32 kind)
{
	const DeviceFolderKind* entry = deviceFolderKindOf (kind);
	return entry ? entry->name : nullptr;
}

bool PArrangement::isDeviceFolder (MEvent* track)
{
	auto* folder = FCast<MFolderTrack> (track);
	FIntIDAttribute* mark = folder ? folder->findAttribute (kFolderKey) : nullptr;
	// Any positive mark counts, whether or not its id is in the table.
	return mark && mark->getInt () > 0;
}

MEvent* PArrangement::findDeviceFolder (int32 kind)
{
	const DeviceFolderKind* entry = deviceFolderKindOf (kind);
	if (!entry || !root)
		return nullptr;
	std::vector<MFolderTrack*> folders;
	// Nested folders are searched too, so a device folder moved into another folder is still
	// found.
	deviceFolderCollect (root->getTrackList (), folders);
	const char16* translated = getTranslatedLiteral (entry->name);
	for (MFolderTrack* folder : folders)
	{
		FIntIDAttribute* mark = folder->findAttribute (kFolderKey);
		if (mark && (uint32)mark->getInt () == entry->id)
		{
			const char16* name = folder->getNodeName ();
			// The name follows the current translation, so a device folder with another name or
			// none is renamed when it is found.
			if (translated && (!name || String (name) != String (translated)))
				folder->setNodeName (translated);
			return folder;
		}
		// A folder may instead be marked by an attribute whose key is the id itself. That mark is
		// exchanged for the common folder attribute, so the next search matches it by the test
		// above.
		FIntIDAttribute* old = folder->findAttribute (entry->id);
		if (old && old->getInt () > 0)
		{
			folder->removeAttribute (entry->id);
			folder->setInt (kFolderKey, (int64)entry->id);
			return folder;
		}
	}
	return nullptr;
}

MEvent* PArrangement::createDeviceFolder (int32 kind, MMacroCommand* macro)
{
	const DeviceFolderKind* entry = deviceFolderKindOf (kind);
	MTrackList* list = root ? root->getTrackList () : nullptr;
	if (!entry || !list)
		return nullptr;
	auto* folder = new MFolderTrack (root, getTranslatedLiteral (entry->name));
	folder->setInt (kFolderKey, (int64)entry->id);
	folder->setInt (kFixedHeightKey, 20);
	// The command takes over the reference made here; the folder stays
	// reachable through the list (or the macro) afterwards.
	auto* insert = new MInsertTrackCommand (folder, list, 0x7FFF);
	// With a macro the insertion becomes one of its commands; without one it is carried out at
	// once and the command released.
	if (macro)
		macro->addCommand (insert);
	else
	{
		insert->execute ();
		insert->release ();
	}
	return folder;
}
