#pragma once
// The small data-aware model the bound label reads captions from: a data source linked to a
// dataset whose fields have display labels. A control shows a field when it publishes
// DataSource (a TDataSource) and DataField (the field's name).
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class TField : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QString DisplayLabel READ DisplayLabel WRITE SetDisplayLabel)
public:
    explicit TField(QObject* parent = nullptr) : QObject(parent) {}
    QString FieldName() const { return name_; }
    void SetFieldName(const QString& n) { name_ = n; }
    // The field name when no label was set.
    QString DisplayLabel() const { return label_.isEmpty() ? name_ : label_; }
    void SetDisplayLabel(const QString& l) { label_ = l; }

private:
    QString name_, label_;
};

class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject* parent = nullptr) : QObject(parent) {}
    TField* AddField(const QString& name, const QString& displayLabel = QString());
    // Case-insensitive; nullptr when there is none.
    TField* FindField(const QString& name) const;
    // As FindField, but raises std::runtime_error "Field 'x' not found".
    TField* FieldByName(const QString& name) const;
    QList<TField*> Fields() const { return fields_; }

private:
    QList<TField*> fields_;
};

class TDataSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(TDataSet* DataSet READ DataSet WRITE SetDataSet)
public:
    explicit TDataSource(QObject* parent = nullptr) : QObject(parent) {}
    TDataSet* DataSet() const { return dataSet_.data(); }
    void SetDataSet(TDataSet* d) { dataSet_ = d; }

private:
    QPointer<TDataSet> dataSet_;
};
