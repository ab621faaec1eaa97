#pragma once
// TableView: a scrolling list of rows in sections, built from a data source
// and a delegate. reloadData asks the data source for every row's cell and
// lays the cells out top to bottom (the delegate's row heights, else
// rowHeight); cells are taken back into a reuse pool by identifier on the
// next reload. A tap on a cell (or selectRow) tells the delegate.
// TableViewController is a controller whose view is such a table and which
// is its data source and delegate. Main thread only.

#include "host/ui/ImageView.h"
#include "host/ui/Label.h"
#include "host/ui/ScrollView.h"
#include "host/ui/ViewController.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace host {
namespace ui {

struct IndexPath {
    int section = 0;
    int row = 0;
    bool operator==(const IndexPath& o) const { return section == o.section && row == o.row; }
};

class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessory { None, DisclosureIndicator, Checkmark };

class TableViewCell : public View {
public:
    TableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier);

    const std::string& reuseIdentifier() const { return _reuseIdentifier; }
    TableViewCellStyle style() const { return _style; }
    Label* textLabel() const { return _textLabel.get(); }
    Label* detailTextLabel() const { return _detailTextLabel.get(); }
    ImageView* imageView() const { return _imageView.get(); }
    // The view that holds the cell's own content.
    View* contentView() const { return _contentView.get(); }
    TableViewCellAccessory accessoryType() const { return _accessory; }
    void setAccessoryType(TableViewCellAccessory accessory) { _accessory = accessory; }
    const IndexPath& indexPath() const { return _indexPath; }

    void touchesEnded(const Touches& touches) override;

private:
    friend class TableView;
    TableViewCellStyle _style;
    std::string _reuseIdentifier;
    std::shared_ptr<View> _contentView;
    std::shared_ptr<Label> _textLabel;
    std::shared_ptr<Label> _detailTextLabel;
    std::shared_ptr<ImageView> _imageView;
    TableViewCellAccessory _accessory = TableViewCellAccessory::None;
    IndexPath _indexPath;
    TableView* _table = nullptr;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView& table) { return 1; }
    virtual int numberOfRows(TableView& table, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& indexPath) = 0;
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // A negative answer uses the table's rowHeight.
    virtual double heightForRow(TableView& table, const IndexPath& indexPath) { return -1; }
    virtual void didSelectRow(TableView& table, const IndexPath& indexPath) {}
    // Section headers and footers: none (height 0, no view) by default.
    virtual double heightForHeader(TableView& table, int section) { return 0; }
    virtual double heightForFooter(TableView& table, int section) { return 0; }
    virtual std::shared_ptr<View> viewForHeader(TableView& table, int section) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooter(TableView& table, int section) { return nullptr; }
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewSeparatorStyle { None, SingleLine };

class TableView : public ScrollView {
public:
    static constexpr double kDefaultRowHeight = 44;

    explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::Plain);

    TableViewStyle style() const { return _style; }
    // Not owned; both must outlive the table or be cleared.
    void setDataSource(TableViewDataSource* source) { _dataSource = source; }
    TableViewDataSource* dataSource() const { return _dataSource; }
    void setDelegate(TableViewDelegate* delegate) { _delegate = delegate; }
    TableViewDelegate* delegate() const { return _delegate; }
    double rowHeight() const { return _rowHeight; }
    void setRowHeight(double height) { _rowHeight = height; }
    TableViewSeparatorStyle separatorStyle() const { return _separatorStyle; }
    void setSeparatorStyle(TableViewSeparatorStyle style) { _separatorStyle = style; }
    View* tableFooterView() const { return _footer.get(); }
    void setTableFooterView(const std::shared_ptr<View>& view);
    View* tableHeaderView() const { return _header.get(); }
    void setTableHeaderView(const std::shared_ptr<View>& view);

    void reloadData();
    // A pooled cell of that identifier, or null.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    int numberOfRows(int section) const;
    // The built cell of that row, or null.
    TableViewCell* cellForRow(const IndexPath& indexPath) const;
    std::vector<TableViewCell*> visibleCells() const;
    // The section's header or footer view as the last reload placed it, or null.
    View* headerViewForSection(int section) const;
    View* footerViewForSection(int section) const;
    // Selects the row as a tap would: the delegate hears didSelectRow.
    void selectRow(const IndexPath& indexPath);

private:
    TableViewStyle _style;
    TableViewDataSource* _dataSource = nullptr;
    TableViewDelegate* _delegate = nullptr;
    double _rowHeight = kDefaultRowHeight;
    TableViewSeparatorStyle _separatorStyle = TableViewSeparatorStyle::SingleLine;
    std::shared_ptr<View> _header;
    std::shared_ptr<View> _footer;
    std::vector<std::shared_ptr<TableViewCell>> _cells;
    std::vector<int> _rowsPerSection;
    std::vector<std::shared_ptr<View>> _sectionHeaders; // per section, null when none
    std::vector<std::shared_ptr<View>> _sectionFooters;
    std::multimap<std::string, std::shared_ptr<TableViewCell>> _reusePool;
};

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain) : _style(style) {}
    ~TableViewController() override;
    void loadView() override;
    // Null when the view was replaced by something other than a table.
    TableView* tableView();
    int numberOfRows(TableView& table, int section) override { return 0; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& indexPath) override;
    void viewWillAppear(bool animated) override;

private:
    TableViewStyle _style;
};

} // namespace ui
} // namespace host
