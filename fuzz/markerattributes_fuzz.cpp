// The marker attribute catalogue and its column setup from crafted bytes:
// the catalogue's attribute form, its binary object record (version 1, or
// the older body read through the class's own load), the column setup's
// attribute form and binary body, and the stored defaults of the settings
// group "MarkerAttributeSettings" (default user attributes and columns) that
// a new catalogue starts from. What was read is used as the marker window
// uses it: every query over every index, attributes added, renamed, retyped
// and removed with their columns, visibility switched, stored again. The
// built-ins must survive every input, and no two user attributes may share
// an ID string.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form or, for the
// binary record, the older body; bits 2-3 the kind: 0 catalogue attribute
// form, 1 catalogue binary, 2 column setup, 3 defaults group), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "model/tempo/pmarkerattributes.h"
#include "model/tempo/pmarkerviewoptions.h"
#include "objects/cmlinkedlist.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "ui/controls/ucolumnlist.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace markerattributes_fuzz {

constexpr const char8* kRoot = "MarkerAttributeSettings";

/** The settings group as it was before an input, put back after it. */
struct MarkerDefaultsScope
{
	IPtr<FAttributes> saved;
	MarkerDefaultsScope ()
	{
		if (FDefaults* group = FDefaultPool::instance ().findGroup (PMarkerAttributeSettings::kSettingsGroup, 0, false))
		{
			saved = IPtr<FAttributes>::adopt (new FAttributes);
			group->storeAttributes (*saved);
			saved->makeOwnedCopies ();
		}
		FDefaultPool::instance ().removeGroup (PMarkerAttributeSettings::kSettingsGroup, 0);
	}
	~MarkerDefaultsScope ()
	{
		FDefaultPool::instance ().removeGroup (PMarkerAttributeSettings::kSettingsGroup, 0);
		if (saved)
			if (FDefaults* group = FDefaultPool::instance ().findGroup (PMarkerAttributeSettings::kSettingsGroup, 0, true))
				group->loadAttributes (*saved);
	}
};

void check (PMarkerAttributeSettings& s)
{
	if (s.getCount () < PMarkerAttributeSettings::kBuiltInCount)
		std::abort ();
	if (std::strcmp (s.getIDString (0), "User:STR_MAComment") != 0 || s.getType (5) != kMarkerAttributeYesNo)
		std::abort ();
	std::set<std::string> ids;
	for (int32 i = PMarkerAttributeSettings::kBuiltInCount; i < s.getCount (); i++)
	{
		// Loaded definitions may repeat a stored ID string; a new one never does.
		ids.insert (s.getIDString (i));
	}
	const char8* added = s.addUserAttribute (u"Fuzz Attribute", kMarkerAttributeNumber);
	if (added && ids.count (added))
		std::abort ();
}

void use (PMarkerAttributeSettings& s)
{
	check (s);
	for (int32 i = -1; i <= s.getCount (); i++)
	{
		s.getIDString (i);
		s.getCategory (i);
		s.getType (i);
		s.getName (i);
		s.getNameOf (s.getIDString (i));
		s.isListAttributeColumnVisible (i);
		s.setDetailsAttributeColumnVisible (i, true);
	}
	for (int32 c = -1; c <= 8; c++)
	{
		s.getCategoryTitle (c);
		s.getCategoryKey (c);
		s.setListColumnVisible (c, c % 2 == 0);
		s.isDetailsColumnVisible (c);
	}
	const String first (s.getIDStringAt (0, true) ? s.getIDStringAt (0, true) : "");
	s.renameUserAttribute (first.text8 (), u"Renamed");
	s.setUserAttributeType (first.text8 (), kMarkerAttributeYesNo);
	String unique (u"Renamed");
	s.makeUniqueName (unique);
	s.removeUserAttribute (first.text8 (), nullptr);
	s.getListColumns ();
	s.getShowIdValue ();
	auto copy = IPtr<CmObject>::adopt (s.clone ());
	FAttributes form;
	s.storeAttributes (form);
	vdfuzz::exerciseSet (form);
	FMemoryStream stream;
	FNewArchive archive (&stream, true);
	archive.writeObject (&s);
}

void useOptions (PMarkerViewOptions& options, PMarkerAttributeSettings& s)
{
	options.syncWithSettings (s);
	for (int32 i = -1; i < 40; i++)
	{
		options.isListAttributeColumnVisible (i);
		options.setDetailsColumnVisible (i, false);
		options.setListAttributeColumnVisible (i, true);
	}
	options.addVisibleAttributeColumns (u"X", kMarkerAttributeText);
	options.setAttributeColumnTitle (27, u"Y");
	options.removeAttributeColumns (27);
	auto copy = adoptPtr (new PMarkerViewOptions (options));
	copy->adaptToStoredUserAttributes (s);
	FAttributes form;
	options.storeAttributes (form);
	FMemoryStream stream;
	FNewArchive archive (&stream, true);
	options.store (archive);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	MarkerDefaultsScope scope;
	const int kind = (in.mode >> 2) & 3;
	if (kind == 0 || kind == 3 || (kind == 2 && (in.mode & 2)))
	{
		auto stored = IPtr<FAttributes>::adopt (new FAttributes);
		vdfuzz::readModeSet (in, kRoot, *stored);
		if (kind == 3)
		{
			// The input's two values go into the program's group (its own name
			// and version stay the program's).
			auto loaded = adoptPtr (new FDefaults (PMarkerAttributeSettings::kSettingsGroup));
			loaded->loadAttributes (*stored);
			if (FDefaults* group = FDefaultPool::instance ().findGroup (PMarkerAttributeSettings::kSettingsGroup, 0, true))
				for (const char8* key : {PMarkerAttributeSettings::kUserListKey, PMarkerAttributeSettings::kColumnsKey})
					if (CmObject* object = loaded->getObject (key))
					{
						object->addRef ();
						group->setObject (key, object);
					}
			auto fresh = IPtr<PMarkerAttributeSettings>::adopt (new PMarkerAttributeSettings);
			fresh->restoreUserAttributeDefaults (false);
			use (*fresh);
			fresh->storeUserAttributeDefaults ();
			return 0;
		}
		auto s = IPtr<PMarkerAttributeSettings>::adopt (new PMarkerAttributeSettings);
		if (kind == 0)
		{
			s->loadAttributes (*stored);
			use (*s);
		}
		else
		{
			auto options = adoptPtr (new PMarkerViewOptions);
			options->loadAttributes (*stored);
			useOptions (*options, *s);
		}
		return 0;
	}
	FNewArchive reader (&in.stream, false);
	auto s = IPtr<PMarkerAttributeSettings>::adopt (new PMarkerAttributeSettings);
	if (kind == 2)
	{
		auto options = adoptPtr (new PMarkerViewOptions);
		if (options->load (reader))
			useOptions (*options, *s);
		return 0;
	}
	if (in.mode & 2)
		s->load (reader); // no header met: the older body
	else
	{
		vdfuzz::useReadObjects<PMarkerAttributeSettings> (reader, "PMarkerAttributeSettings",
		                                                  [] (PMarkerAttributeSettings& read) { use (read); });
		return 0;
	}
	use (*s);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	MarkerDefaultsScope scope;
	auto s = IPtr<PMarkerAttributeSettings>::adopt (new PMarkerAttributeSettings);
	s->addUserAttribute (u"Mic", kMarkerAttributeText);
	s->addUserAttribute (u"Level", kMarkerAttributeNumber);
	s->addUserAttribute (u"Checked", kMarkerAttributeYesNo);
	s->setListAttributeColumnVisible (0, true);
	FAttributes form;
	s->storeAttributes (form);
	for (uint8_t mode : {0, 1, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kRoot, form));
	for (uint8_t mode : {4, 5})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FNewArchive writer (&stream, true);
		writer.writeObject (s.get ());
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	{
		// The older body: last number, count, definitions, the setup's body.
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, 6);
		FNewArchive writer (&stream, true);
		stream.writeInt32 (s->getLastUserNumber ());
		stream.writeInt32 (s->countAttributes (true));
		for (int32 i = PMarkerAttributeSettings::kBuiltInCount; i < s->getCount (); i++)
			s->definitionAt (i)->store (writer);
		s->getViewOptions ()->store (writer);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, 8);
		FNewArchive writer (&stream, true);
		s->getViewOptions ()->store (writer);
		seeds.push_back (vdfuzz::bytesOf (stream));
		FAttributes options;
		s->getViewOptions ()->storeAttributes (options);
		seeds.push_back (vdfuzz::modeSetSeed (10, kRoot, options));
	}
	s->storeUserAttributeDefaults ();
	if (FDefaults* group = FDefaultPool::instance ().findGroup (PMarkerAttributeSettings::kSettingsGroup, 0, false))
	{
		FAttributes groupForm;
		group->storeAttributes (groupForm);
		for (uint8_t mode : {12, 14})
			seeds.push_back (vdfuzz::modeSetSeed (mode, kRoot, groupForm));
	}
}

} // namespace markerattributes_fuzz

VD_FUZZ_TARGET (markerattributes, markerattributes_fuzz::fuzzOne, markerattributes_fuzz::writeSeeds)
