-- Companies, their system settings, programs, users, portal settings, phrases, counters.
INSERT INTO COMPANY (COMPANY_ID, COMPANY_NAME, DB_NAME, DB_CODEPAGE, SORT_NO) VALUES
('SDTest60', '示范电子股份有限公司', 'SDTest60', '936', 1),
('DEMO02',   '华东精密机械有限公司', 'DEMO02',   '936', 2),
('DEMO03',   '台北光电工业股份有限公司', 'DEMO03', '936', 3);

-- Sys001 date type: 1 YYYY/MM/DD, 2 MM/DD/YYYY, 3 DD/MM/YYYY, 4 ROC YY/MM/DD, 5 ROC YYY/MM/DD.
-- SYS026 = 2: only Gregorian date types are offered. SYS181 = N: no web report button.
INSERT INTO SYSINFO (COMPANY_ID, NAME, VALUE, REMARK, SORT_NO) VALUES
('SDTest60', 'KTQ001', '示范电子', '公司简称', 1),
('SDTest60', 'KTQ002', '示范电子股份有限公司', '公司全称', 2),
('SDTest60', 'KTQ003', '91310000000000001X', '统一编号', 3),
('SDTest60', 'Sys001', '1', '日期格式', 4),
('SDTest60', 'Sys002', '/', '日期分隔符号', 5),
('SDTest60', 'SYS005', 'RMB', '本国币别', 6),
('SDTest60', 'SYS007', '商品大类', '商品分类方式一', 7),
('SDTest60', 'SYS008', '商品中类', '商品分类方式二', 8),
('SDTest60', 'SYS009', '商品小类', '商品分类方式三', 9),
('SDTest60', 'SYS026', '2', '日期类型范围', 10),
('SDTest60', 'SYS181', 'Y', '网页报表', 11),

('DEMO02', 'KTQ001', '华东精密', '公司简称', 1),
('DEMO02', 'KTQ002', '华东精密机械有限公司', '公司全称', 2),
('DEMO02', 'KTQ003', '91320000000000002Y', '统一编号', 3),
('DEMO02', 'Sys001', '2', '日期格式', 4),
('DEMO02', 'Sys002', '-', '日期分隔符号', 5),
('DEMO02', 'SYS005', 'RMB', '本国币别', 6),
('DEMO02', 'SYS026', '2', '日期类型范围', 10),
('DEMO02', 'SYS181', 'N', '网页报表', 11),

('DEMO03', 'KTQ001', '台北光电', '公司简称', 1),
('DEMO03', 'KTQ002', '台北光电工业股份有限公司', '公司全称', 2),
('DEMO03', 'KTQ003', '12345678', '统一编号', 3),
('DEMO03', 'Sys001', '5', '日期格式', 4),
('DEMO03', 'Sys002', '/', '日期分隔符号', 5),
('DEMO03', 'SYS005', 'NTD', '本国币别', 6),
('DEMO03', 'SYS007', '产品别', '商品分类方式一', 7),
('DEMO03', 'SYS026', '1', '日期类型范围', 10),
('DEMO03', 'SYS181', 'Y', '网页报表', 11);

INSERT INTO ADMMB (MB001, MB002, MB003, MB004, MB005, MB006, MB007, MB008, MB009, MB010, MB011) VALUES
('WCLR31', '工作中心负荷表', 'WCL', 'R', 'Y', 'Wclr31C.so', '1.3.1', 'Work Centre Load Report', 'Y', 'N', 1),
('WCLR32', '工作中心产能分析表', 'WCL', 'R', 'N', 'Wclr32C.so', '1.0.0', 'Work Centre Capacity Analysis', 'Y', 'Y', 2),
('MOCR01', '工单明细表', 'MOC', 'R', 'N', 'Mocr01C.so', '1.0.0', 'Work Order Detail Report', 'Y', 'N', 3),
('MPSR05', '生产计划汇总表', 'MPS', 'R', 'N', 'Mpsr05C.so', '1.0.0', 'Production Plan Summary', 'N', 'N', 4);

INSERT INTO KTQMA (MA001, MA002, MA003, MA004, MA005, MA006, MA007) VALUES
('796',      '测试用户',   '13800000796', 'test796@demo.example',  '信息部', 'SDTest60', 'Y'),
('DS',       '系统管理员', '',            'admin@demo.example',    '信息部', 'SDTest60', 'Y'),
('LIWEI',    '李伟',       '13900001001', 'liwei@demo.example',    '生管课', 'SDTest60', 'Y'),
('ZHANGMIN', '张敏',       '13900001002', 'zhangmin@demo.example', '制造一课', 'SDTest60', 'Y'),
('WANGFANG', '王芳',       '13900001003', '',                      '制造二课', 'DEMO02', 'Y'),
('CHENJIE',  '陈杰',       '',            'chenjie@demo.example',  '品保课', 'DEMO03', 'Y'),
('OLDUSER',  '离职人员',   '',            '',                      '',       'SDTest60', 'N');

INSERT INTO KTQINTMA (MA001, MA002, MA003) VALUES
('StartupPortal', '启用 Portal 用户', 'N'),
('Portal WS', 'Portal 服务地址', 'http://127.0.0.1:8090/Portal/Service.asmx');

INSERT INTO PHRASE (USER_ID, SEQ, TEXT) VALUES
('', 1, '本表仅供内部参考'),
('', 2, '资料截至制表日期为止'),
('', 3, '如有疑问请洽生管课'),
('796', 1, '测试用片语');

INSERT INTO COUNTER (COMPANY_ID, NAME, PREFIX, DIGITS, LAST_VALUE) VALUES
('SDTest60', 'WORKORDER', 'MO', 6, 1000),
('SDTest60', 'PRODPLAN', 'PP', 6, 500),
('DEMO02', 'WORKORDER', 'MO', 6, 200),
('DEMO03', 'WORKORDER', 'MO', 6, 300);
