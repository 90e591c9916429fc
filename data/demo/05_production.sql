-- Work orders and production plans, generated: first half of 2024, spread over the work centres
-- and items of each company by fixed arithmetic (the same rows on every build).
INSERT INTO WORK_ORDER (DBNAME, WO_NO, ITEM_NO, FACTORY, WORKCENTRE, START_DATE, DUE_DATE,
                        PLAN_QTY, DONE_QTY, LOAD_HOURS, STATUS)
WITH RECURSIVE
    quota(db, n) AS (VALUES ('SDTest60', 320), ('DEMO02', 90), ('DEMO03', 80)),
    seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < 320),
    wc AS (SELECT DBNAME, MD001, MD003,
                  ROW_NUMBER() OVER (PARTITION BY DBNAME ORDER BY MD001) - 1 AS k,
                  COUNT(*) OVER (PARTITION BY DBNAME) AS cnt
           FROM CMSMD),
    it AS (SELECT DBNAME, ITEM_NO, STD_HOURS,
                  ROW_NUMBER() OVER (PARTITION BY DBNAME ORDER BY ITEM_NO) - 1 AS k,
                  COUNT(*) OVER (PARTITION BY DBNAME) AS cnt
           FROM ITEM),
    gen AS (SELECT quota.db AS db, seq.i AS i,
                   (seq.i * 13) % 181 AS dayoff,
                   1 + (seq.i * 7) % 9 AS span,
                   50 * (1 + (seq.i * 37) % 20) AS qty
            FROM quota JOIN seq ON seq.i <= quota.n)
SELECT gen.db,
       'MO24' || substr(CAST(100000 + gen.i AS TEXT), 2),
       it.ITEM_NO,
       wc.MD003,
       wc.MD001,
       strftime('%Y%m%d', '2024-01-02', '+' || gen.dayoff || ' days'),
       strftime('%Y%m%d', '2024-01-02', '+' || (gen.dayoff + gen.span) || ' days'),
       gen.qty,
       CASE WHEN gen.dayoff + gen.span < 59 THEN gen.qty
            WHEN gen.dayoff < 59 THEN gen.qty / 2
            ELSE 0 END,
       round(gen.qty * it.STD_HOURS, 2),
       CASE WHEN gen.dayoff + gen.span < 59 THEN 'Y'
            WHEN gen.dayoff < 59 THEN '2'
            ELSE '1' END
FROM gen
JOIN wc ON wc.DBNAME = gen.db AND wc.k = (gen.i * 7 + gen.i / 5) % wc.cnt
JOIN it ON it.DBNAME = gen.db AND it.k = (gen.i * 3 + gen.i / 7) % it.cnt;

INSERT INTO PROD_PLAN (DBNAME, PLAN_NO, ITEM_NO, FACTORY, WORKCENTRE, PLAN_DATE, PLAN_QTY,
                       LOAD_HOURS, CONFIRMED)
WITH RECURSIVE
    quota(db, n) AS (VALUES ('SDTest60', 240), ('DEMO02', 70), ('DEMO03', 60)),
    seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < 240),
    wc AS (SELECT DBNAME, MD001, MD003,
                  ROW_NUMBER() OVER (PARTITION BY DBNAME ORDER BY MD001) - 1 AS k,
                  COUNT(*) OVER (PARTITION BY DBNAME) AS cnt
           FROM CMSMD),
    it AS (SELECT DBNAME, ITEM_NO, STD_HOURS,
                  ROW_NUMBER() OVER (PARTITION BY DBNAME ORDER BY ITEM_NO) - 1 AS k,
                  COUNT(*) OVER (PARTITION BY DBNAME) AS cnt
           FROM ITEM),
    gen AS (SELECT quota.db AS db, seq.i AS i,
                   (seq.i * 17) % 182 AS dayoff,
                   100 * (1 + (seq.i * 29) % 12) AS qty
            FROM quota JOIN seq ON seq.i <= quota.n)
SELECT gen.db,
       'PP24' || substr(CAST(100000 + gen.i AS TEXT), 2),
       it.ITEM_NO,
       wc.MD003,
       wc.MD001,
       strftime('%Y%m%d', '2024-01-01', '+' || gen.dayoff || ' days'),
       gen.qty,
       round(gen.qty * it.STD_HOURS, 2),
       CASE WHEN gen.i % 3 = 0 THEN 'N' ELSE 'Y' END
FROM gen
JOIN wc ON wc.DBNAME = gen.db AND wc.k = (gen.i * 5 + gen.i / 3) % wc.cnt
JOIN it ON it.DBNAME = gen.db AND it.k = (gen.i * 11 + gen.i / 4) % it.cnt;
