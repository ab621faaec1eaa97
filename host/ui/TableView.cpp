/*
 * Builds a list of cells in sections from a data source and delegate. reloadData moves the
 * previous cells into a reuse pool and removes old section views. It then stacks the table header,
 * each section's header, rows and footer, and the table footer down one running y, and sets the
 * content size to the total height. The per-section row counts and section views from the last
 * reload answer the query methods. Cells hold a raw pointer back to the table and pass taps to
 * selectRow. TableViewController makes itself the table's data source and delegate and reloads on
 * each appearance.
 */
#include "host/ui/TableView.h"

#include "host/ui/Window.h"

namespace host {
namespace ui {

// Built at a default 320-point width; its content view and labels are attached only when a table
// first places the cell.
TableViewCell::TableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : View(Rect(0, 0, 320, TableView::kDefaultRowHeight)),
      _style(style),
      _reuseIdentifier(reuseIdentifier),
      _contentView(std::make_shared<View>(Rect(0, 0, 320, TableView::kDefaultRowHeight))),
      _textLabel(std::make_shared<Label>(Rect(15, 0, 290, TableView::kDefaultRowHeight))),
      _detailTextLabel(std::make_shared<Label>(Rect(15, 0, 290, TableView::kDefaultRowHeight))),
      _imageView(std::make_shared<ImageView>(Rect()))
{
    setBackgroundColor(Color::whiteColor());
    _contentView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    _textLabel->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    _detailTextLabel->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    _detailTextLabel->setTextAlignment(TextAlignment::Right);
}

void TableViewCell::touchesEnded(const Touches& touches)
{
    // The tap selects only when the touch ends inside the cell and the cell has been placed by a
    // table.
    if (_table && !touches.empty() && pointInside(touches.front()->locationInView(this))) {
        _table->selectRow(_indexPath);
    }
}

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), _style(style)
{
    setBackgroundColor(Color::whiteColor());
}

void TableView::setTableFooterView(const std::shared_ptr<View>& view)
{
    // Removes the old footer before reloading; the reload adds the new one at the bottom.
    if (_footer) {
        _footer->removeFromSuperview();
    }
    _footer = view;
    reloadData();
}

void TableView::setTableHeaderView(const std::shared_ptr<View>& view)
{
    if (_header) {
        _header->removeFromSuperview();
    }
    _header = view;
    reloadData();
}

void TableView::reloadData()
{
    // Keeps the table alive while data source and delegate callbacks run, in case one of them
    // drops the last outside reference.
    std::shared_ptr<View> keep = shared_from_this();
    for (auto& cell : _cells) {
        cell->removeFromSuperview();
        // Every previous cell goes into the pool under its identifier, so cellForRow
        // implementations can get it back through dequeueReusableCell.
        _reusePool.emplace(cell->_reuseIdentifier, cell);
    }
    _cells.clear();
    _rowsPerSection.clear();
    for (auto* list : {&_sectionHeaders, &_sectionFooters}) {
        for (auto& view : *list) {
            if (view) {
                view->removeFromSuperview();
            }
        }
        list->clear();
    }

    double y = 0;
    double width = frame().width();
    if (_header) {
        _header->setFrame(Rect(0, 0, width, _header->frame().height()));
        addSubview(_header);
        y += _header->frame().height();
    }
    if (_dataSource) {
        int sections = _dataSource->numberOfSections(*this);
        for (int section = 0; section < sections; ++section) {
            int rows = _dataSource->numberOfRows(*this, section);
            // A negative row count is stored as 0, and the row loop below also runs zero times for
            // it.
            _rowsPerSection.push_back(rows < 0 ? 0 : rows);
            // A section view fills its height across the table.
            auto placeSectionView = [&](bool header) {
                double height = _delegate ? (header ? _delegate->heightForHeader(*this, section)
                                                    : _delegate->heightForFooter(*this, section))
                                          : 0;
                std::shared_ptr<View> view = _delegate ? (header ? _delegate->viewForHeader(*this, section)
                                                                 : _delegate->viewForFooter(*this, section))
                                                       : nullptr;
                // Negative header or footer heights count as 0. A height with no view still leaves
                // that gap.
                height = height > 0 ? height : 0;
                if (view) {
                    view->setFrame(Rect(0, y, width, height));
                    addSubview(view);
                }
                (header ? _sectionHeaders : _sectionFooters).push_back(view);
                y += height;
            };
            placeSectionView(true);
            for (int row = 0; row < rows; ++row) {
                IndexPath path{section, row};
                std::shared_ptr<TableViewCell> cell = _dataSource->cellForRow(*this, path);
                if (!cell) {
                    // A null cell takes no space and is not recorded, so cellForRow(path) returns
                    // null for that row.
                    continue;
                }
                // With no delegate, or when the delegate answers negative, the row gets rowHeight.
                double height = _delegate ? _delegate->heightForRow(*this, path) : -1;
                if (height < 0) {
                    height = _rowHeight;
                }
                cell->_indexPath = path;
                cell->_table = this;
                cell->setFrame(Rect(0, y, width, height));
                // The content view's parent shows whether this cell was already assembled. A
                // reused cell keeps its subviews, and its text label's frame is set only on this
                // first placement.
                if (cell->_contentView->superview() != cell.get()) {
                    cell->addSubview(cell->_contentView);
                    cell->_contentView->setFrame(cell->bounds());
                    cell->_contentView->addSubview(cell->_imageView);
                    cell->_contentView->addSubview(cell->_textLabel);
                    cell->_textLabel->setFrame(Rect(15, 0, width - 30, height));
                }
                addSubview(cell);
                _cells.push_back(cell);
                y += height;
            }
            placeSectionView(false);
        }
    }
    if (_footer) {
        _footer->setFrame(Rect(0, y, width, _footer->frame().height()));
        addSubview(_footer);
        y += _footer->frame().height();
    }
    setContentSize(Size(width, y));
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier)
{
    auto found = _reusePool.find(identifier);
    if (found == _reusePool.end()) {
        return nullptr;
    }
    std::shared_ptr<TableViewCell> cell = found->second;
    // Removing the cell from the pool keeps one cell from being handed out twice. With several
    // pooled cells of an identifier, the multimap picks one.
    _reusePool.erase(found);
    return cell;
}

int TableView::numberOfRows(int section) const
{
    return section >= 0 && section < static_cast<int>(_rowsPerSection.size()) ? _rowsPerSection[section] : 0;
}

TableViewCell* TableView::cellForRow(const IndexPath& indexPath) const
{
    for (auto& cell : _cells) {
        if (cell->_indexPath == indexPath) {
            return cell.get();
        }
    }
    return nullptr;
}

View* TableView::headerViewForSection(int section) const
{
    return section >= 0 && section < static_cast<int>(_sectionHeaders.size()) ? _sectionHeaders[section].get()
                                                                               : nullptr;
}

View* TableView::footerViewForSection(int section) const
{
    return section >= 0 && section < static_cast<int>(_sectionFooters.size()) ? _sectionFooters[section].get()
                                                                               : nullptr;
}

std::vector<TableViewCell*> TableView::visibleCells() const
{
    std::vector<TableViewCell*> cells;
    Rect visible = bounds();
    for (auto& cell : _cells) {
        // Overlap test against the scrolled bounds: with bounds y 100 to 580, a cell spanning 80
        // to 124 counts, but one spanning 580 to 624 does not.
        if (cell->frame().maxY() > visible.minY() && cell->frame().minY() < visible.maxY()) {
            cells.push_back(cell.get());
        }
    }
    return cells;
}

void TableView::selectRow(const IndexPath& indexPath)
{
    // Ignored without a delegate or when the path lies past the section and row counts of the last
    // reload.
    if (_delegate && indexPath.section < static_cast<int>(_rowsPerSection.size()) &&
        indexPath.row < _rowsPerSection[indexPath.section]) {
        std::shared_ptr<View> keep = shared_from_this();
        _delegate->didSelectRow(*this, indexPath);
    }
}

void TableViewController::loadView()
{
    auto table = std::make_shared<TableView>(Screen::main().bounds(), _style);
    table->setDataSource(this);
    table->setDelegate(this);
    setView(table);
}

TableViewController::~TableViewController()
{
    // The table may outlive this controller, so its pointers are cleared, but only while they
    // still point here.
    if (auto* table = isViewLoaded() ? dynamic_cast<TableView*>(view()) : nullptr) {
        if (table->dataSource() == this) {
            table->setDataSource(nullptr);
        }
        if (table->delegate() == this) {
            table->setDelegate(nullptr);
        }
    }
}

TableView* TableViewController::tableView()
{
    return dynamic_cast<TableView*>(view());
}

std::shared_ptr<TableViewCell> TableViewController::cellForRow(TableView& table, const IndexPath& indexPath)
{
    // The default makes a new cell for every row; subclasses override this along with
    // numberOfRows.
    return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
}

void TableViewController::viewWillAppear(bool animated)
{
    if (TableView* table = tableView()) {
        // Rows are rebuilt each time the view is about to appear, so data changed while hidden
        // shows up.
        table->reloadData();
    }
}

} // namespace ui
} // namespace host
