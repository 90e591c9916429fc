-- Demo ERP database: schema.
-- The scripts of this folder are run in file-name order on an empty SQLite database (and, in
-- translation, on an empty PostgreSQL database: outside/mantle/CompanyDatabases.h).
-- Texts are Unicode (UTF-8); dates are eight-digit texts "YYYYMMDD".
--
-- System tables (one per installation): DEMO_INFO, MESSAGE, COMPANY, SYSINFO, ADMMB, KTQMA,
-- KTQINTMA, PHRASE, COUNTER.
-- Company tables carry the database name (DBNAME) of the company they belong to: CMSMB, CMSMD,
-- CMSMS, CMSMT, CMSMA, ITEM, WORK_ORDER, PROD_PLAN, KTQINBOX.

CREATE TABLE DEMO_INFO (
    NAME  TEXT PRIMARY KEY,
    VALUE TEXT NOT NULL
);

-- Coded messages: type letter + six-digit number. MSG_ARGS is the number of %s placeholders.
CREATE TABLE MESSAGE (
    MSG_TYPE TEXT NOT NULL CHECK (length(MSG_TYPE) = 1 AND MSG_TYPE GLOB '[A-Z]'),
    MSG_NO   TEXT NOT NULL CHECK (MSG_NO GLOB '[0-9][0-9][0-9][0-9][0-9][0-9]'),
    MSG_TEXT TEXT NOT NULL,
    MSG_ARGS INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (MSG_TYPE, MSG_NO)
);

CREATE TABLE COMPANY (
    COMPANY_ID   TEXT PRIMARY KEY,
    COMPANY_NAME TEXT NOT NULL,
    DB_NAME      TEXT NOT NULL UNIQUE,
    DB_CODEPAGE  TEXT NOT NULL DEFAULT '936',
    SORT_NO      INTEGER NOT NULL DEFAULT 0
);

-- System settings of a company (Sys001 date type, Sys002 separator, KTQ002 company name ...).
CREATE TABLE SYSINFO (
    COMPANY_ID TEXT NOT NULL REFERENCES COMPANY (COMPANY_ID),
    NAME       TEXT NOT NULL,
    VALUE      TEXT NOT NULL DEFAULT '',
    REMARK     TEXT NOT NULL DEFAULT '',
    SORT_NO    INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (COMPANY_ID, NAME)
);

-- Programs.
CREATE TABLE ADMMB (
    MB001 TEXT PRIMARY KEY CHECK (MB001 = upper(MB001)), -- program code
    MB002 TEXT NOT NULL,                 -- name
    MB003 TEXT NOT NULL,                 -- system prefix
    MB004 TEXT NOT NULL DEFAULT 'R',     -- kind: R report, B batch, I entry
    MB005 TEXT NOT NULL DEFAULT 'N',     -- log flag: Y = immediate runs are registered
    MB006 TEXT NOT NULL DEFAULT '',      -- plug-in module (file name beside the host)
    MB007 TEXT NOT NULL DEFAULT '',      -- version
    MB008 TEXT NOT NULL DEFAULT '',      -- English name
    MB009 TEXT NOT NULL DEFAULT 'Y',     -- report design allowed
    MB010 TEXT NOT NULL DEFAULT 'N',     -- direct query disabled
    MB011 INTEGER NOT NULL DEFAULT 0     -- menu order
);

-- Users.
CREATE TABLE KTQMA (
    MA001 TEXT PRIMARY KEY,              -- user ID
    MA002 TEXT NOT NULL,                 -- name
    MA003 TEXT NOT NULL DEFAULT '',      -- mobile
    MA004 TEXT NOT NULL DEFAULT '',      -- mail
    MA005 TEXT NOT NULL DEFAULT '',      -- department
    MA006 TEXT NOT NULL DEFAULT '',      -- default company
    MA007 TEXT NOT NULL DEFAULT 'Y'      -- active
);

-- Integration (portal) settings: MA001 name, MA003 value.
CREATE TABLE KTQINTMA (
    MA001 TEXT PRIMARY KEY,
    MA002 TEXT NOT NULL DEFAULT '',      -- description
    MA003 TEXT NOT NULL DEFAULT ''       -- value
);

-- Phrases offered by the lookup window; USER_ID '' = every user.
CREATE TABLE PHRASE (
    USER_ID TEXT NOT NULL DEFAULT '',
    SEQ     INTEGER NOT NULL,
    TEXT    TEXT NOT NULL,
    PRIMARY KEY (USER_ID, SEQ)
);

-- Numbering counters of the counter object.
CREATE TABLE COUNTER (
    COMPANY_ID TEXT NOT NULL,
    NAME       TEXT NOT NULL CHECK (NAME = upper(NAME)),
    PREFIX     TEXT NOT NULL DEFAULT '',
    DIGITS     INTEGER NOT NULL DEFAULT 6 CHECK (DIGITS BETWEEN 1 AND 18),
    LAST_VALUE INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (COMPANY_ID, NAME)
);

-- Factories.
CREATE TABLE CMSMB (
    DBNAME TEXT NOT NULL,
    MB001  TEXT NOT NULL CHECK (length(MB001) BETWEEN 1 AND 6), -- factory code
    MB002  TEXT NOT NULL,                -- name
    MB003  TEXT NOT NULL DEFAULT '',     -- short name
    MB004  TEXT NOT NULL DEFAULT '',     -- address
    MB005  TEXT NOT NULL DEFAULT '',     -- telephone
    MB006  TEXT NOT NULL DEFAULT '',     -- manager
    PRIMARY KEY (DBNAME, MB001)
);

-- Work centres.
CREATE TABLE CMSMD (
    DBNAME TEXT NOT NULL,
    MD001  TEXT NOT NULL CHECK (length(MD001) BETWEEN 1 AND 10), -- work-centre code
    MD002  TEXT NOT NULL,                -- name
    MD003  TEXT NOT NULL,                -- factory
    MD004  TEXT NOT NULL DEFAULT '1',    -- kind: 1 machines, 2 labour, 3 outsourced
    MD005  REAL NOT NULL DEFAULT 8,      -- capacity per day (hours)
    MD006  INTEGER NOT NULL DEFAULT 1,   -- machines or crews
    MD007  TEXT NOT NULL DEFAULT '',     -- remark
    PRIMARY KEY (DBNAME, MD001),
    FOREIGN KEY (DBNAME, MD003) REFERENCES CMSMB (DBNAME, MB001)
);

-- Footers (MS001 = '1') and sign-offs (MS001 = '2').
CREATE TABLE CMSMS (
    DBNAME TEXT NOT NULL,
    MS001  TEXT NOT NULL CHECK (MS001 IN ('1', '2')),
    MS002  TEXT NOT NULL CHECK (length(MS002) BETWEEN 1 AND 6), -- number
    MS003  TEXT NOT NULL DEFAULT '',     -- name
    MS004  TEXT NOT NULL DEFAULT '',     -- line 1
    MS005  TEXT NOT NULL DEFAULT '',     -- line 2
    MS006  TEXT NOT NULL DEFAULT '',     -- line 3
    PRIMARY KEY (DBNAME, MS001, MS002)
);

-- Output defaults of a program: footer and sign-off.
CREATE TABLE CMSMT (
    DBNAME TEXT NOT NULL,
    MT001  TEXT NOT NULL,                -- program code
    MT002  TEXT NOT NULL DEFAULT '',     -- footer number
    MT003  TEXT NOT NULL DEFAULT 'Y',    -- footer may be changed
    MT004  TEXT NOT NULL DEFAULT '',     -- footer line 1
    MT005  TEXT NOT NULL DEFAULT '',     -- footer line 2
    MT006  TEXT NOT NULL DEFAULT '',     -- footer line 3
    MT007  TEXT NOT NULL DEFAULT '',     -- sign-off number
    MT008  TEXT NOT NULL DEFAULT 'Y',    -- sign-off may be changed
    MT009  TEXT NOT NULL DEFAULT '',     -- sign-off line 1
    MT010  TEXT NOT NULL DEFAULT '',     -- sign-off line 2
    MT011  TEXT NOT NULL DEFAULT '',     -- sign-off line 3
    PRIMARY KEY (DBNAME, MT001)
);

-- Web report configuration: MA001 setting, MA002 value.
CREATE TABLE CMSMA (
    DBNAME TEXT NOT NULL,
    MA001  TEXT NOT NULL,
    MA002  TEXT NOT NULL DEFAULT '',
    MA003  TEXT NOT NULL DEFAULT '',     -- remark
    PRIMARY KEY (DBNAME, MA001)
);

-- Inbox: messages to users, written by the application server's runner when a report job it ran
-- ends (notification channel "message"), shown by the host. NOTICE_KEY (job/run key/recipient)
-- makes a repeated delivery add nothing.
CREATE TABLE IF NOT EXISTS KTQINBOX (
    ID         INTEGER PRIMARY KEY AUTOINCREMENT,
    DBNAME     TEXT NOT NULL,
    USER_ID    TEXT NOT NULL,
    SENT_AT    TEXT NOT NULL,                -- "YYYY-MM-DD hh:mm:ss"
    SUBJECT    TEXT NOT NULL,
    BODY       TEXT NOT NULL DEFAULT '',
    JOB_NO     TEXT NOT NULL DEFAULT '',
    RUN_KEY    TEXT NOT NULL DEFAULT '',
    RUN_STATUS TEXT NOT NULL DEFAULT '',     -- done, failed
    LINK       TEXT NOT NULL DEFAULT '',     -- the report's web page
    READ_FLAG  TEXT NOT NULL DEFAULT 'N',
    NOTICE_KEY TEXT NOT NULL UNIQUE
);

-- Items produced by work orders and plans.
CREATE TABLE ITEM (
    DBNAME    TEXT NOT NULL,
    ITEM_NO   TEXT NOT NULL,
    ITEM_NAME TEXT NOT NULL,
    SPEC      TEXT NOT NULL DEFAULT '',
    UNIT      TEXT NOT NULL DEFAULT 'PCS',
    STD_HOURS REAL NOT NULL CHECK (STD_HOURS > 0), -- hours of work-centre time per unit
    PRIMARY KEY (DBNAME, ITEM_NO)
);

-- Work orders: the load of a work centre between START_DATE and DUE_DATE.
CREATE TABLE WORK_ORDER (
    DBNAME     TEXT NOT NULL,
    WO_NO      TEXT NOT NULL,
    ITEM_NO    TEXT NOT NULL,
    FACTORY    TEXT NOT NULL,
    WORKCENTRE TEXT NOT NULL,
    START_DATE TEXT NOT NULL CHECK (START_DATE GLOB '[12][0-9][0-9][0-9][01][0-9][0-3][0-9]'),
    DUE_DATE   TEXT NOT NULL CHECK (DUE_DATE >= START_DATE),
    PLAN_QTY   REAL NOT NULL,
    DONE_QTY   REAL NOT NULL DEFAULT 0,
    LOAD_HOURS REAL NOT NULL,
    STATUS     TEXT NOT NULL DEFAULT '1', -- 1 released, 2 in production, Y closed
    PRIMARY KEY (DBNAME, WO_NO),
    FOREIGN KEY (DBNAME, WORKCENTRE) REFERENCES CMSMD (DBNAME, MD001),
    FOREIGN KEY (DBNAME, ITEM_NO) REFERENCES ITEM (DBNAME, ITEM_NO)
);
CREATE INDEX WORK_ORDER_WC ON WORK_ORDER (DBNAME, FACTORY, WORKCENTRE, START_DATE);

-- Production plans: the planned load of a work centre on one date.
CREATE TABLE PROD_PLAN (
    DBNAME     TEXT NOT NULL,
    PLAN_NO    TEXT NOT NULL,
    ITEM_NO    TEXT NOT NULL,
    FACTORY    TEXT NOT NULL,
    WORKCENTRE TEXT NOT NULL,
    PLAN_DATE  TEXT NOT NULL CHECK (PLAN_DATE GLOB '[12][0-9][0-9][0-9][01][0-9][0-3][0-9]'),
    PLAN_QTY   REAL NOT NULL,
    LOAD_HOURS REAL NOT NULL,
    CONFIRMED  TEXT NOT NULL DEFAULT 'N',
    PRIMARY KEY (DBNAME, PLAN_NO),
    FOREIGN KEY (DBNAME, WORKCENTRE) REFERENCES CMSMD (DBNAME, MD001),
    FOREIGN KEY (DBNAME, ITEM_NO) REFERENCES ITEM (DBNAME, ITEM_NO)
);
CREATE INDEX PROD_PLAN_WC ON PROD_PLAN (DBNAME, FACTORY, WORKCENTRE, PLAN_DATE);

INSERT INTO DEMO_INFO (NAME, VALUE) VALUES
('SchemaVersion', '1'),
('ProductID', '1'),   -- product code the environment reports
('VersionType', '1'); -- edition type the environment reports
