// Tables for plug-ins: a plug-in creates a matrix value (by its class ID),
// gives it a data source and a row count through IMatrix, and binds it by
// name to a "matrix" view of its skin. UMatrixValue is an integer value whose
// number is the first selected row; its UPlugMatrixDef draws and edits the
// cells from the data source by row number and column name; the skin builder
// adds one UPlugColDef per column of the view's column set-up. Texts from
// the data source are read within the buffer the host gives. Main thread.
#pragma once

#include "objects/cmarray.h"
#include "ui/controls/umatrixview.h"
#include "values/uintvalue.h"

class UMatrixValue;

/** The plug-in's cells. Row numbers from 0; the column is the column's name.
 * 0 success. Operations keep this order. */
class IMatrixDataSource : public FUnknown
{
public:
	/** Writes the cell's text into the buffer, at most size characters with
	 * its terminating zero. */
	virtual tresult getCellText (int32 row, const char8* column, char16* buffer, int32 size) = 0;
	virtual tresult setCellText (int32 row, const char8* column, const char16* text) = 0;
	virtual tresult getCellState (int32 row, const char8* column, bool* state) = 0;
	virtual tresult setCellState (int32 row, const char8* column, bool state) = 0;

	static constexpr FUID iid{0x3B1F6C2A, 0x8E0D4F57, 0xA4C96D13, 0x27E5B840};

protected:
	~IMatrixDataSource () = default;
};

/** A table definition as a matrix's user asks it for cells, by row index and
 * column name (the export's cycle-marker table answers it). Operations keep
 * this order; 0 success. */
class IMatrixDef : public FUnknown
{
public:
	/** The cell's text into the buffer, at most size units with its
	 * terminating zero; a column without texts leaves the buffer as it is. */
	virtual tresult getCellText (int32 row, const char8* column, char16* buffer, int32 size) = 0;
	/** True: the definition answers for its cells. */
	virtual bool definesCells () = 0;
	/** The cell's flag into flag; a column without flags leaves it as it is. */
	virtual tresult getCellFlag (int32 row, const char8* column, bool* flag) = 0;
	virtual tresult setCellFlag (int32 row, const char8* column, bool flag) = 0;

	static constexpr FUID iid{0x60796A4B, 0x556A4B8E, 0x8BCFAFB5, 0xDB6FAEEF};

protected:
	~IMatrixDef () = default;
};

/** The plug-in's face of a matrix value. Operations keep this order. */
class IMatrix : public FUnknown
{
public:
	virtual tresult setDataSource (IMatrixDataSource* source) = 0;
	virtual tresult setRowCount (int32 count) = 0;
	virtual tresult refreshRow (int32 row) = 0;
	virtual tresult selectRow (int32 row) = 0;
	virtual tresult deselectRow (int32 row) = 0;
	virtual int32 getRowCount () = 0;
	virtual bool isRowSelected (int32 row) = 0;
	virtual int32 getFirstSelectedRow () = 0;
	virtual tresult showCell (const char8* column, int32 row) = 0;

	static constexpr FUID iid{0x27394E7F, 0x5D124630, 0x9A0A04BB, 0xC58F9AAF};

protected:
	~IMatrix () = default;
};

/** One column: name, kind and flags, text alignment, an optional bitmap. */
class UPlugColDef : public CmObject
{
public:
	DECLARE_CMCLASS (UPlugColDef, CmObject)

	/** Cell kinds (the low 16 bits of the kind word) and flags. */
	enum : int32
	{
		kText = 1,
		kRowNumber = 2,
		kCheckBox = 4,
		kCheckMark = 8,
		kBitmap = 16,
		kKindMask = 0xFFFF,
		kEditable = 0x10000,        ///< a click edits or toggles the cell
		kDoubleClickOnly = 0x20000, ///< only a double click does
	};

	UPlugColDef () = default;
	/** A reference on the bitmap (null allowed). */
	UPlugColDef (const char8* name, int32 kind, int32 alignment, FUnknown* bitmap);
	UPlugColDef (const UPlugColDef& other);
	~UPlugColDef () override;

	const std::string& getName () const { return name; }
	int32 getKind () const { return kind & kKindMask; }
	int32 getKindWord () const { return kind; }
	bool hasFlag (int32 flag) const { return (kind & flag) != 0; }
	int32 getAlignment () const { return alignment; }
	/** The bitmap when it is one of ours, else null (borrowed). */
	UBitmap* getBitmap () const;

private:
	std::string name;
	int32 kind = 0;
	int32 alignment = 0;
	FUnknown* bitmap = nullptr;
};

class UPlugMatrixDef : public UMatrixDef
{
public:
	DECLARE_CMCLASS (UPlugMatrixDef, UMatrixDef)

	/** The length of the buffer the data source writes cell texts into. */
	static constexpr int32 kCellTextSize = 1024;

	explicit UPlugMatrixDef (UMatrixValue* value = nullptr);
	/** The same view, value and row count, a reference of its own on the
	 * data source and copies of the columns. */
	UPlugMatrixDef (const UPlugMatrixDef& other);
	~UPlugMatrixDef () override;

	void setDataSource (IMatrixDataSource* source);
	IMatrixDataSource* getDataSource () const { return dataSource; }
	/** The view's row count, else the kept one. */
	int32 getRowCount () const;
	/** Changes the count (the view's and the kept one); the same count
	 * redraws every row instead. */
	void setRowCount (int32 count);

	void addColumn (const char8* name, int32 kind, int32 alignment, FUnknown* bitmap);
	/** By whole name, case-sensitive; -1 when none. */
	int32 findColumn (const char8* name) const;
	void removeAllColumns ();
	int32 countColumns () const { return columns.count (); }
	UPlugColDef* getColumn (int32 index) const;

	/** The cell's text from the data source; false when it fails. */
	bool getCellText (int32 row, const char8* column, String& text) const;

	//--- UMatrixDef
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** A click the cell takes: check kinds toggle here; a text cell is
	 * edited once the view asks editCell for it. */
	bool cellClicked (int32 row, int32 column, bool inside) override;
	/** Opens the text editor of the text cell just clicked, or (by
	 * keyboard) of any editable text cell. */
	bool editCell (const URect& cell, int32 column, int32 row, bool byKeyboard) override;
	void rowSelected (int32 row) override;
	void rowDeselected (int32 row) override;
	void setView (UMatrixView* newView) override;
	/** The cell editor's text comes back here. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** The drawing and clicking rules with their answers (cellClicked and
	 * drawCell pass them on). */
	bool drawPlugCell (UDrawPort& port, const URect& cell, int32 column, int32 row);
	/** openEditor false: a text cell that the click edits answers true
	 * without its editor. */
	bool clickPlugCell (const URect& cell, int32 column, int32 row, bool openEditor = true);

private:
	IMatrixDataSource* dataSource = nullptr;
	UMatrixValue* value = nullptr; // not counted
	CmArray columns;
	int32 rowCount = 0;
	int32 editColumn = -1;
	int32 editRow = -1;
	bool pendingEdit = false; // a click asked to edit (editColumn, editRow)

	void openTextEditor (const URect& cell, int32 column, int32 row, const String& text);

	void selectionChanged (int32 row);

	friend class UMatrixValue;
};

class UMatrixValue : public UIntValue, public IMatrix
{
public:
	DECLARE_CMCLASS (UMatrixValue, UIntValue)

	/** The class ID plug-ins create matrix values by. */
	static constexpr FUID kClassID{0xC1B3E7B4, 0x72C54C60, 0x8ED701E1, 0xDA039AB6};

	/** Range 0 to 1; a definition of its own. */
	UMatrixValue ();
	/** Shares the definition (a reference of its own). */
	UMatrixValue (const UMatrixValue& other);
	~UMatrixValue () override;

	UPlugMatrixDef* getDefinition () const { return definition; }

	/** Cell access for host code through the data source. */
	bool getCellText (int32 row, const char8* column, String& text) const;
	bool setCellText (int32 row, const char8* column, const char16* text);
	/** False when the source fails. */
	bool getCellState (int32 row, const char8* column) const;
	bool setCellState (int32 row, const char8* column, bool state);

	//--- FUnknown: the IMatrix ID gives the IMatrix part from any part
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UIntValue::addRef (); }
	uint32 release () override { return UIntValue::release (); }

	//--- UValue
	/** The first selected row (-1 when none), 0 without a view. */
	int32 getValue () override;
	int32 getMin () override { return 0; }
	void setMin (int32) override {}
	/** The row count minus 1. */
	int32 getMax () override;
	/** The row count becomes m + 1, so the range stays the rows. */
	void setMax (int32 m) override;
	void setEnabled (bool enabled) override;

	//--- IMatrix
	tresult setDataSource (IMatrixDataSource* source) override;
	tresult setRowCount (int32 count) override;
	tresult refreshRow (int32 row) override;
	tresult selectRow (int32 row) override;
	tresult deselectRow (int32 row) override;
	int32 getRowCount () override;
	bool isRowSelected (int32 row) override;
	int32 getFirstSelectedRow () override;
	tresult showCell (const char8* column, int32 row) override;

private:
	UPlugMatrixDef* definition = nullptr;
};
