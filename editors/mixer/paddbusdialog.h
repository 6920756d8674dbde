// The add-bus dialog of the connections window: the speaker arrangement of
// the buses to add and, as the caller asks, their name and how many. The
// skin's template "AddBusDialog" draws it (its rows "showName" and
// "showCount" as conditions), the standard OK and Cancel below. The last
// arrangement chosen is kept in the settings group "KPXBusMatrix"
// ("Speaker Arr", stereo at first) and offered again the next time.
//
// Main thread only.
#pragma once

#include "ui/controllers/fcontroller.h"
#include "ui/controllers/uvaluecontainer.h"

class UMenuValue;

class PAddBusDialog : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAddBusDialog, FController)

	static constexpr const char8* kTemplate = "AddBusDialog";
	static constexpr const char8* kSettingsGroup = "KPXBusMatrix";
	static constexpr const char8* kArrangementKey = "Speaker Arr";
	static constexpr int32 kMaxCount = 100;

	/** initialName null: no name row. monoOrStereo: only those two
	 * arrangements. The arrangement starts at the stored one (stereo when
	 * none or when the menu has no such choice). */
	PAddBusDialog (const char16* title, const char16* initialName, bool showCount, bool monoOrStereo);
	PAddBusDialog (const PAddBusDialog&) = delete;
	PAddBusDialog& operator= (const PAddBusDialog&) = delete;
	~PAddBusDialog () override;

	/** Runs the dialog; after OK stores the arrangement and fills the
	 * outputs (count only when asked for). True after OK. */
	bool runAndGetResult (String& name, int32& arrangementType, int32* count = nullptr);
	/** What OK gives (also the dialog's run): the arrangement is stored. */
	void takeResult (String& name, int32& arrangementType, int32* count);

	/** "name", "configuration", "count". */
	UValue* findValue (const char8* name) override { return values.findValue (name); }
	/** "showName", "showCount". */
	bool testCondition (const char8* name) override;

	int32 getArrangementType () const;
	void setArrangementType (int32 type);
	void setName (const char16* text);
	void setCount (int32 count);

	/** The stored arrangement: 1 when none is stored. */
	static int32 getStoredArrangement ();

private:
	UValueContainer values;
	String title;
	bool showName;
	bool showCount;
	UMenuValue* configuration = nullptr; // the container's
};
