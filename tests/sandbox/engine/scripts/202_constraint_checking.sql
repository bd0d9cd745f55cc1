-- Foreign keys and checks switched off with NOCHECK CONSTRAINT are not enforced until switched on again.
=== rows load in any order while the keys are off
SET NOCOUNT ON
CREATE TABLE parent (id int NOT NULL PRIMARY KEY)
CREATE TABLE child (id int NOT NULL PRIMARY KEY, parent_id int NULL CONSTRAINT FK_child_parent REFERENCES parent (id),
    qty int NOT NULL CONSTRAINT CK_child_qty CHECK (qty > 0))
ALTER TABLE child NOCHECK CONSTRAINT ALL
INSERT INTO child VALUES (1, 10, 1)
INSERT INTO child VALUES (2, 99, -5)
SELECT OBJECTPROPERTY(OBJECT_ID('FK_child_parent'), 'CnstIsDisabled') AS fk_off, OBJECTPROPERTY(OBJECT_ID('CK_child_qty'), 'CnstIsDisabled') AS ck_off
SELECT name, status & 2048 AS disabled FROM sysobjects WHERE parent_obj = OBJECT_ID('child') AND xtype IN ('F', 'C') ORDER BY name
SELECT OBJECT_NAME(constid) AS name, status FROM sysconstraints WHERE id = OBJECT_ID('child') ORDER BY 1
INSERT INTO parent VALUES (10)
ALTER TABLE child CHECK CONSTRAINT ALL
SELECT OBJECTPROPERTY(OBJECT_ID('FK_child_parent'), 'CnstIsDisabled') AS fk_off
SELECT id, parent_id, qty FROM child ORDER BY id
---
result: fk_off:int | ck_off:int
row: 1 | 1
result: name:nvarchar(128) | disabled:int
row: CK_child_qty | 2048
row: FK_child_parent | 2048
result: name:nvarchar(128) | status:int
row: CK_child_qty | 16404
row: FK_child_parent | 16419
row: PK__child__75D7834F | 33
result: fk_off:int
row: 0
result: id:int | parent_id:int | qty:int
row: 1 | 10 | 1
row: 2 | 99 | -5

=== enabled again, the keys are enforced for new rows
INSERT INTO child VALUES (3, 77, 1)
INSERT INTO child VALUES (4, 10, 0)
DELETE FROM parent WHERE id = 10
---
error 547.16: INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_child_parent'. The conflict occurred in database 'master', table 'parent', column 'id'.
info 3621: The statement has been terminated.
error 547.16: INSERT statement conflicted with COLUMN CHECK constraint 'CK_child_qty'. The conflict occurred in database 'master', table 'child', column 'qty'.
info 3621: The statement has been terminated.
error 547.16: DELETE statement conflicted with COLUMN REFERENCE constraint 'FK_child_parent'. The conflict occurred in database 'master', table 'child', column 'parent_id'.
info 3621: The statement has been terminated.

=== WITH CHECK checks the rows there are; WITH NOCHECK ADD does not
ALTER TABLE child WITH CHECK CHECK CONSTRAINT FK_child_parent
ALTER TABLE child WITH CHECK CHECK CONSTRAINT CK_child_qty
CREATE TABLE other (id int NOT NULL PRIMARY KEY)
ALTER TABLE child WITH NOCHECK ADD CONSTRAINT FK_child_other FOREIGN KEY (id) REFERENCES other (id)
ALTER TABLE child ADD CONSTRAINT CK_child_id CHECK (id < 2)
SELECT name FROM sysobjects WHERE parent_obj = OBJECT_ID('child') AND xtype = 'F' ORDER BY name
---
error 547.16: ALTER TABLE statement conflicted with COLUMN FOREIGN KEY constraint 'FK_child_parent'. The conflict occurred in database 'master', table 'parent', column 'id'.
info 3621: The statement has been terminated.
error 547.16: ALTER TABLE statement conflicted with COLUMN CHECK constraint 'CK_child_qty'. The conflict occurred in database 'master', table 'child', column 'qty'.
info 3621: The statement has been terminated.
error 547.16: ALTER TABLE statement conflicted with TABLE CHECK constraint 'CK_child_id'. The conflict occurred in database 'master', table 'child'.
info 3621: The statement has been terminated.
result: name:nvarchar(128)
row: FK_child_other
row: FK_child_parent

=== only foreign keys and checks can be switched
ALTER TABLE child NOCHECK CONSTRAINT PK__nosuch
ALTER TABLE parent NOCHECK CONSTRAINT ALL
ALTER TABLE child NOCHECK CONSTRAINT FK_child_parent, CK_child_qty
SELECT OBJECTPROPERTY(OBJECT_ID('FK_child_parent'), 'CnstIsDisabled') AS fk_off, OBJECTPROPERTY(OBJECT_ID('FK_child_other'), 'CnstIsDisabled') AS other_off
---
error 4917.16: Constraint 'PK__nosuch' does not exist.
result: fk_off:int | other_off:int
row: 1 | 0

=== a 547 names the foreign key that failed
CREATE TABLE a (id int NOT NULL PRIMARY KEY)
CREATE TABLE b (id int NOT NULL PRIMARY KEY)
CREATE TABLE ab (a_id int NOT NULL CONSTRAINT FK_ab_a REFERENCES a (id), b_id int NOT NULL CONSTRAINT FK_ab_b REFERENCES b (id))
INSERT INTO a VALUES (1)
INSERT INTO b VALUES (1)
INSERT INTO ab VALUES (1, 1)
INSERT INTO ab VALUES (1, 2)
INSERT INTO ab VALUES (2, 1)
UPDATE ab SET b_id = 5
DELETE FROM b
SELECT a_id, b_id FROM ab
---
error 547.16: INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ab_b'. The conflict occurred in database 'master', table 'b', column 'id'.
info 3621: The statement has been terminated.
error 547.16: INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ab_a'. The conflict occurred in database 'master', table 'a', column 'id'.
info 3621: The statement has been terminated.
error 547.16: UPDATE statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ab_b'. The conflict occurred in database 'master', table 'b', column 'id'.
info 3621: The statement has been terminated.
error 547.16: DELETE statement conflicted with COLUMN REFERENCE constraint 'FK_ab_b'. The conflict occurred in database 'master', table 'ab', column 'b_id'.
info 3621: The statement has been terminated.
result: a_id:int | b_id:int
row: 1 | 1

