// The plug-in information lists: GPluginsView shows the components the
// component registry knows in one category as a sortable table, one row per
// component: whether it is available, how many instances exist, its name,
// vendor and file and, in a detailed view, its folder, sub-categories,
// versions, web site and contact, then the columns of its informer.
//
// The informer (IPlugInfoInformer) is what the view asks of its owner: the
// instance counts and names, a refresh, columns of its own (11 and up,
// handed to it numbered from 0), their cells, sorting and clicks, and a view
// placed beside the "Update" button. The plug-in information manager is the
// informer of the KPX3 plug-in list; the other lists have none.
//
// Rows hold counted references to their descriptions until they are rebuilt.
// A click on the "Active" cell toggles the component's availability, unless
// the informer reports instances of it.
//
// Main thread only.
#pragma once

#include "framework/preferences/gpreference.h"
#include "framework/preferences/iplugininfoinformer.h"
#include "ui/controls/umatrixview.h"
#include "ui/views/ubaseview.h"
#include "ui/views/umodaldialog.h"

#include "core/fstring.h"
#include "core/iptr.h"

#include <string>
#include <vector>

class FComponentDescription;
class UColumnList;
class UDrawPort;
class UTextButton;
class UValue;

/** The table of one category's components. */
class UPluginsMatrixDef : public UMatrixDef
{
public:
	DECLARE_CMCLASS (UPluginsMatrixDef, UMatrixDef)

	/** The view's own columns. */
	enum Columns : int32
	{
		kActive = 0,
		kInstances,
		kName,
		kVendor,
		kFile,
		kPath,
		kCategory,
		kVersion,
		kSdk,
		kWebsite,
		kContact,
		kInformerColumns, ///< the informer's columns start here
	};

	/** Builds the rows at once. The informer is borrowed. */
	UPluginsMatrixDef (const char8* category = nullptr, IPlugInfoInformer* informer = nullptr);
	UPluginsMatrixDef (const UPluginsMatrixDef& other);
	~UPluginsMatrixDef () override;

	/** Every component of the category, in the registry's order, with its
	 * instance count; the view's row count follows. */
	void rebuild ();
	/** Sorts the rows by the column (the rules of Sortable in the source). */
	void sortBy (int32 column, bool descending);
	int32 countRows () const { return int32 (rows.size ()); }
	/** The row's description, or null outside the rows. */
	FComponentDescription* getDescription (int32 row) const;
	/** The instance count taken when the rows were built. */
	int32 getInstanceCount (int32 row) const;
	const String& getCategory () const { return category; }
	/** The text of columns 2 to 10 ("" for the others): the path without
	 * one trailing "/". */
	static String getColumnText (const FComponentDescription* description, int32 column);

	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	bool hasCellTips () const override { return true; }
	/** The tip over a cell: its whole text when its column cuts it (a long
	 * path, "Stereo / Stereo" in the informer's 80-pixel I/O column: wider
	 * than the column less the 2 pixels the text starts in); no tip over a
	 * text that shows whole. */
	bool getCellTip (int32 column, int32 row, String& text) override;
	bool cellClicked (int32 row, int32 column, bool inside) override;
	/** A click on a cell: column 0 toggles availability (refused while the
	 * informer counts instances), column 1 pops up the informer's instance
	 * names under the cell, column 2 is the informer's name click, the
	 * informer's columns its cell click; true when the cell changed. */
	bool onCellClick (int32 row, int32 column);
	/** One PlugInfo element per component of the category, in the
	 * registry's order, with the informer's attributes; every text is
	 * escaped for XML (control characters become blanks), UTF-8, lines
	 * ended by CR. */
	void writeXml (std::string& out) const;
	/** Appends the text escaped for XML text and attribute values. */
	static void appendXmlEscaped (std::string& out, const char16* text);
	/** The web-address test of the web site column: text before the first
	 * ":", text two past the first "/", and after its last "." not empty. */
	static bool isWebAddress (const char16* text);
	/** Whether the description's cell of the column is a link: a web
	 * address in the web site column, a mail address in the contact one. */
	static bool isLinkCell (const FComponentDescription* description, int32 column);
	/** The column text as a cell shows it: the web site without a leading
	 * "http://", the contact without "mailto:". */
	static String getShownText (const FComponentDescription* description, int32 column);
	/** The pointing hand over a link cell, else the default cursor. */
	static void showLinkCursor (UView* view, bool overLink);
	/** The pointing hand over a web site or contact that is a link. */
	bool hoverCell (int32 column, int32 row) override;

private:
	void showInstances (const FComponentDescription* description, int32 row);

	struct Row
	{
		IPtr<FComponentDescription> description;
		int32 instances = 0;
	};
	String category;
	IPlugInfoInformer* informer;
	std::vector<Row> rows;
};

/** A plug-in list: an "Update" button with the informer's header view when
 * there is an informer, the table below. */
class GPluginsView : public UBaseView
{
public:
	DECLARE_CMCLASS (GPluginsView, UBaseView)

	/** The button's tag. */
	static constexpr int32 kUpdateTag = 999;

	GPluginsView (const URect& size, const char8* category, bool detailed, IPlugInfoInformer* informer = nullptr);
	GPluginsView ();
	GPluginsView (const GPluginsView& other);
	~GPluginsView () override;

	UPluginsMatrixDef* getDefinition () const { return definition; }
	UColumnList* getColumns () const { return columns.get (); }
	UMatrixView* getMatrix () const { return matrix; }
	/** Null without an informer. */
	UTextButton* getUpdateButton () const { return updateButton; }
	UValue* getUpdateValue () const { return updateValue; }
	IPlugInfoInformer* getInformer () const { return informer; }

	/** The column list's sort changes sort the rows; the "Update" button
	 * rescans the registry's modules, refreshes the informer and rebuilds. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "ContextMenu" adds "Export" (tag 54321, the view its target);
	 * "MenuSelect" of that tag runs the export; else the base view's. */
	int32 handleMessage (FMessage* message) override;
	/** The export file's text: a comment with the view's name and the date,
	 * then the PlugList element of the category. */
	std::string exportText (const char16* date) const;
	/** Asks where to save ("%s-Info.xml" proposed) and writes the export;
	 * false when cancelled or not written. */
	bool exportList ();
	static constexpr int32 kExportTag = 54321;

private:
	IPlugInfoInformer* informer = nullptr;
	UPluginsMatrixDef* definition = nullptr; ///< the matrix view holds it
	IPtr<UColumnList> columns;
	UMatrixView* matrix = nullptr;           ///< a child view
	UTextButton* updateButton = nullptr;     ///< a child view
	UValue* updateValue = nullptr;           ///< counted

	void build (const URect& size, const char8* category, bool detailed);
	void sortRows ();
};

/** The modal form: a detailed list of one category without informer, the
 * link "Get more Plug-Ins!" under it while a link address is set, and the
 * standard buttons; OK (tag 1) closes it. */
class GPluginsDialog : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (GPluginsDialog, UModalDialog)

	GPluginsDialog (const URect& size, const char16* title, const char8* category);

	/** A 600 x 400 dialog of the category, run modally. */
	static void run (const char8* category, const char16* title);
	/** The process-wide address of the "Get more Plug-Ins!" link (empty at
	 * start: no link).
	 * The program leaves it unset: this edition shows no link. */
	static void setLinkAddress (const char16* address);
	static const String& getLinkAddress ();

	GPluginsView* getPluginsView () const { return pluginsView; }
	/** The link under the list, null without an address. */
	UView* getLinkView () const { return linkView; }

	void updateFrom (CmObject* sender, int32 message) override;

private:
	GPluginsView* pluginsView = nullptr; ///< a subview
	UView* linkView = nullptr;           ///< a subview, or null
};

/** A page of the preferences dialog: the detailed list of one category. It
 * has no value (a row of its own); apply and reset do nothing. */
class GPluginsPreference : public GPreference
{
public:
	DECLARE_ABSTRACT_CMCLASS (GPluginsPreference, GPreference)

	GPluginsPreference (const char16* name, const char8* category);

	/** A detailed list without informer, at least 300 wide. */
	UView* createView (const URect& rect) override;
	void releaseView () override { view = nullptr; }
	UView* getView () const { return view; }
	const std::string& getPluginCategory () const { return pluginCategory; }

private:
	std::string pluginCategory;
	UView* view = nullptr; ///< the shown page, not counted
};
